/*
 * Pins down how OrloMessage handles speech clip ids and the text ranges tied to them, and which
 * fields count when attachments and conversations are compared. Most tests build a message through
 * make, then query it by clip id. Ranges are half-open and count Unicode scalars, while QString
 * indexes UTF-16 units, so the OrloUnicodeScalars helpers that convert between the two are tested
 * here as well.
 */
#include "records/OrloConversation.h"
#include "records/OrloMessage.h"
#include "records/OrloUnicodeScalars.h"
#include "records/PendingFileAttachment.h"
#include "records/PendingImageAttachment.h"
#include "records/PendingVideoAttachment.h"

#include <QtTest>

namespace {
// Only the clip fields and the text vary between tests. The default text has ten scalars, which is
// where the upper bound 10 in the range tests comes from.
OrloMessage make(qint64 ttsId, QList<qint64> ttsIds, QList<OrloTtsSegment> segs = {},
                 const QString &text = QStringLiteral("0123456789")) {
    return OrloMessage(1, 1.0, QStringLiteral("assistant"), QStringLiteral("text"), text, ttsId, ttsIds, segs,
                       QString(), {}, {}, std::nullopt, QString());
}
using Range = std::optional<OrloScalarRange>;
} // namespace

class TstOrloMessage : public QObject {
    Q_OBJECT
private slots:
    // The constructor drops ids that are zero or negative, removes duplicates and keeps first-seen
    // order. Without a usable ttsId the first id left is taken: {0, 4, 4, 2} becomes {4, 2} with
    // ttsId 4. A ttsId missing from the list goes to its front, while one already in it stays
    // where it is.
    void normalisesClipIds() {
        auto m = make(0, {0, 4, 4, 2});
        QCOMPARE(m.ttsIds, (QList<qint64>{4, 2}));
        QCOMPARE(m.ttsId, 4);
        m = make(9, {4});
        QCOMPARE(m.ttsIds, (QList<qint64>{9, 4}));
        QCOMPARE(m.ttsId, 9);
        m = make(-3, {});
        QCOMPARE(m.ttsId, 0);
        QVERIFY(m.ttsIds.isEmpty());
        m = make(2, {-1, 4, 2});
        QCOMPARE(m.ttsIds, (QList<qint64>{4, 2}));
        QCOMPARE(m.ttsId, 2);
        // Segments are stored as given and do not feed ttsIds.
        m = make(0, {}, {{7, 0, 1}});
        QVERIFY(m.ttsIds.isEmpty());
        QCOMPARE(m.ttsId, 0);
    }

    void allTtsIds() {
        auto m = make(5, {});
        // Setting the fields directly bypasses the constructor's clean-up, so allTtsIds has to
        // skip the second 3 and the segment id 0 itself. The order is ttsId, ttsIds, then
        // segments: 5, then 3 and 7, then 9.
        m.ttsIds = {3, 7, 3};
        m.ttsSegments = {{9, 0, 1}, {3, 1, 2}, {0, 2, 3}};
        QCOMPARE(m.allTtsIds(), (QList<qint64>{5, 3, 7, 9}));
        // 7 is already in ttsIds, so it keeps its place after 3 instead of moving to the front.
        m.ttsId = 7;
        QCOMPARE(m.allTtsIds(), (QList<qint64>{3, 7, 9}));
    }

    void containsTtsId() {
        // The segment with id 0 is there on purpose: asking for 0 must still say no, even though a
        // stored entry matches.
        auto m = make(5, {6}, {{0, 0, 1}, {8, 0, 1}});
        QVERIFY(!m.containsTtsId(0));
        QVERIFY(!m.containsTtsId(-5));
        QVERIFY(m.containsTtsId(5));
        QVERIFY(m.containsTtsId(6));
        QVERIFY(m.containsTtsId(8));
        QVERIFY(!m.containsTtsId(9));
    }

    // A lower bound of -1 marks rows where no range is expected. The others are clipped to the
    // text, so 8 to 40 becomes 8 to 10.
    void segmentRange_data() {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<qint64>("lower");
        QTest::addColumn<qint64>("upper");
        QTest::newRow("inside") << qint64(2) << qint64(6) << qint64(2) << qint64(6);
        QTest::newRow("negative start") << qint64(-2) << qint64(4) << qint64(0) << qint64(4);
        QTest::newRow("end past text") << qint64(8) << qint64(40) << qint64(8) << qint64(10);
        QTest::newRow("beyond text") << qint64(12) << qint64(20) << qint64(-1) << qint64(-1);
        QTest::newRow("empty") << qint64(6) << qint64(6) << qint64(-1) << qint64(-1);
        QTest::newRow("reversed") << qint64(6) << qint64(3) << qint64(-1) << qint64(-1);
    }
    void segmentRange() {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(qint64, lower);
        QFETCH(qint64, upper);
        // The second segment has the same id and covers the whole text. The rows expecting no
        // range thus show that a bad first segment ends the search rather than passing to the
        // next.
        const auto m = make(0, {}, {{11, start, end}, {11, 0, 10}});
        const Range expected = lower < 0 ? Range() : Range(OrloScalarRange{lower, upper});
        QCOMPARE(m.segmentRange(11), expected);
    }

    // A known clip without a segment stands for the whole text. An unknown id, id 0 or an empty
    // text gives no range.
    void segmentRangeFallbacks() {
        const auto m = make(0, {3}, {});
        QCOMPARE(m.segmentRange(3), Range(OrloScalarRange{0, 10}));
        QCOMPARE(m.segmentRange(4), Range());
        QCOMPARE(m.segmentRange(0), Range());
        QCOMPARE(make(3, {}, {}, QString()).segmentRange(3), Range());
    }

    void segmentRangeCountsScalars() {
        // One emoji made of two scalars (four UTF-16 units), then two letters.
        const QString text = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
                                               "ab");
        QCOMPARE(text.size(), 6);
        // Scalars 2 to 4 are the two letters; in UTF-16 units they sit at 4 to 6, because both
        // emoji scalars take two units.
        const auto m = make(0, {}, {{4, 2, 4}}, text);
        const auto r = m.segmentRange(4);
        QCOMPARE(r, Range(OrloScalarRange{2, 4}));
        const qsizetype from = OrloUnicodeScalars::utf16Index(text, r->lower);
        const qsizetype to = OrloUnicodeScalars::utf16Index(text, r->upper);
        QCOMPARE(text.mid(from, to - from), QStringLiteral("ab"));
    }

    // Here scalar 2 is the letter b, at unit 3 after the surrogate pair. Offsets outside the text
    // are clamped to its ends, and a unit inside the pair maps to the scalar it belongs to.
    void scalarHelpers() {
        const QString text = QString::fromUtf8("a\xF0\x9F\x98\x80"
                                               "b");
        QCOMPARE(OrloUnicodeScalars::count(text), 3);
        QCOMPARE(OrloUnicodeScalars::utf16Index(text, 0), 0);
        QCOMPARE(OrloUnicodeScalars::utf16Index(text, 1), 1);
        QCOMPARE(OrloUnicodeScalars::utf16Index(text, 2), 3);
        QCOMPARE(OrloUnicodeScalars::utf16Index(text, 3), 4);
        QCOMPARE(OrloUnicodeScalars::utf16Index(text, 99), 4);
        QCOMPARE(OrloUnicodeScalars::utf16Index(text, -5), 0);
        QCOMPARE(OrloUnicodeScalars::scalarOffset(text, 2), 1); // inside the pair
        QCOMPARE(OrloUnicodeScalars::scalarOffset(text, 3), 2);
        QCOMPARE(OrloUnicodeScalars::scalarOffset(text, 4), 3);
        QCOMPARE(OrloUnicodeScalars::scalarOffset(text, 40), 3);
        // A lone surrogate is one scalar.
        const QString lone = QString(QChar(0xD800)) + QLatin1Char('x');
        QCOMPARE(OrloUnicodeScalars::count(lone), 2);
    }

    // Image equality follows pngData and ignores the decoded image. Video equality ignores the
    // file name and thumbnail but not the byte count. Conversations with the same cid still differ
    // when their titles do.
    void equality() {
        PendingImageAttachment a{QUuid::createUuid(), QImage(2, 2, QImage::Format_RGB32), "png"};
        PendingImageAttachment b = a;
        b.image = QImage(5, 5, QImage::Format_RGB32);
        QCOMPARE(a, b);
        b.pngData = "other";
        QVERIFY(!(a == b));

        PendingVideoAttachment v{QUuid::createUuid(), QUrl("file:///tmp/v.mp4"), std::nullopt, 10, "v.mp4"};
        PendingVideoAttachment w = v;
        w.fileName = "other.mp4";
        w.thumbnail = QImage(1, 1, QImage::Format_RGB32);
        QCOMPARE(v, w);
        w.originalBytes = 11;
        QVERIFY(!(v == w));

        PendingFileAttachment f{QUuid::createUuid(), QUrl("file:///tmp/f"), "f", 1, "text/plain"};
        PendingFileAttachment g = f;
        QCOMPARE(f, g);
        g.mimeType = "x";
        QVERIFY(!(f == g));

        OrloConversation c1;
        c1.cid = "c";
        c1.title = "one";
        OrloConversation c2 = c1;
        c2.title = "two";
        QCOMPARE(c1.cid, c2.cid);
        QVERIFY(!(c1 == c2));
    }
};

QTEST_GUILESS_MAIN(TstOrloMessage)
#include "tst_OrloMessage.moc"
