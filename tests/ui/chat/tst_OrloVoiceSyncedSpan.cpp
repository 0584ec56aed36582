/*
 * Checks which words of a chat text light up while a voice clip plays. The cases build a message
 * whose segments tie a clip to a range of Unicode scalars, ask activeSegmentInfo for the span of
 * the current clip within the shown text, and turn that span back into words with lit(), so a
 * failure reads as text and not as numbers. They go from whole texts to blocks cut from a longer
 * text, to spans that end inside a multi-scalar character, and to texts cleaned before display,
 * where an offset map is passed along as well.
 */
#include "records/OrloDisplayOffsetMap.h"
#include "records/OrloTextSanitizer.h"
#include "records/OrloUnicodeScalars.h"
#include "ui/chat/OrloMarkdownBlockParser.h"
#include "ui/chat/OrloVoiceSyncedSpan.h"

#include <QtTest>

using namespace OrloVoiceSyncedSpan;

namespace {

// Just the text, clips and segments vary between cases. A segment reads clip, start, end, counted
// in scalars with the end exclusive: {6, 5, 9} over "One. Two. Three." is "Two.".
OrloMessage message(const QString &text, QList<qint64> clips, QList<OrloTtsSegment> segments) {
    return OrloMessage(7, 0, QStringLiteral("assistant"), QStringLiteral("text"), text, 0, clips, segments,
                       {}, {}, {}, std::nullopt, {});
}

QString lit(const QString &text, const std::optional<Info> &info) {
    if (!info) {
        return QStringLiteral("<none>");
    }
    const qsizetype a = safeCharIndex(text, info->lower);
    const qsizetype b = safeCharIndex(text, info->upper);
    // A length of -1 makes mid() return the rest of the text, so a reversed pair of bounds is
    // clamped to an empty result first.
    return text.mid(a, std::max<qsizetype>(0, b - a));
}

} // namespace

class tst_OrloVoiceSyncedSpan : public QObject {
    Q_OBJECT

private slots:
    void wholeText() {
        const QString text = QStringLiteral("One. Two. Three.");
        const auto msg = message(text, {5, 6}, {{5, 0, 4}, {6, 5, 9}});
        QCOMPARE(lit(text, activeSegmentInfo(true, 6, msg, text, std::nullopt, nullptr)),
                 QStringLiteral("Two."));
        // The key joins the clip and the segment's bounds as stored in the message.
        QCOMPARE(activeSegmentInfo(true, 6, msg, text, std::nullopt, nullptr)->key, QStringLiteral("6_5_9"));
        // Nothing playing, or another message's clip.
        QVERIFY(!activeSegmentInfo(false, 6, msg, text, std::nullopt, nullptr));
        QVERIFY(!activeSegmentInfo(true, 99, msg, text, std::nullopt, nullptr));
        // A clip of the message without a segment lights the whole text.
        const auto noSegments = message(text, {5}, {});
        QCOMPARE(lit(text, activeSegmentInfo(true, 5, noSegments, text, std::nullopt, nullptr)), text);
        // A segment beyond the shown text: the whole shown text lights.
        const QString shorter = QStringLiteral("One.");
        QCOMPARE(lit(shorter, activeSegmentInfo(true, 6, msg, shorter, std::nullopt, nullptr)), shorter);
    }

    void blocksAcrossATable() {
        const QString text = QStringLiteral("Intro line.\n| a | b |\n|--|--|\n| 1 | 2 |\nOutro line.");
        const auto blocks = OrloMarkdownBlockParser::scanBlocks(text);
        // A failed check leaves the function here, so at(2) below is not reached with fewer
        // blocks. Index 0 is the intro, 1 the table, 2 the outro.
        QVERIFY(blocks && blocks->size() == 3);
        const auto &before = blocks->at(0);
        const auto &after = blocks->at(2);
        // A span from "line." of the intro to "Outro" crosses the table.
        const qint64 start = 6;
        // Both bounds are offsets in the whole message: 6 is the "l" of "line.", and the end adds
        // the five letters of "Outro" to where the last block starts.
        const qint64 end = after.scalarStart + 5;
        const auto msg = message(text, {3}, {{3, start, end}});
        QCOMPARE(
            lit(before.content, activeSegmentInfo(true, 3, msg, before.content, before.scalarStart, nullptr)),
            QStringLiteral("line."));
        QCOMPARE(
            lit(after.content, activeSegmentInfo(true, 3, msg, after.content, after.scalarStart, nullptr)),
            QStringLiteral("Outro"));
        // Entirely inside the first block: the later block has no overlay at all.
        const auto inFirst = message(text, {3}, {{3, 0, 5}});
        // With a block start given, a segment that misses the block yields nothing. In wholeText
        // no start is given, and there a segment out of range lights the whole text instead.
        QVERIFY(!activeSegmentInfo(true, 3, inFirst, after.content, after.scalarStart, nullptr));
    }

    void characterBoundaries() {
        // A family emoji is 7 scalars (4 people joined by 3 zero-width joiners).
        const QString family =
            QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F"
                              "\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6");
        const QString text = QStringLiteral("ab") + family + QStringLiteral("cd");
        // Two letters, seven emoji scalars, two letters: the emoji takes offsets 2 to 8, and 9 is
        // the first one after it.
        QCOMPARE(OrloUnicodeScalars::count(text), 11);
        // Starting inside the emoji starts at the emoji; ending inside it stops before it.
        QCOMPARE(safeCharIndex(text, 4), 2);
        QCOMPARE(safeCharIndex(text, 9), 2 + family.size());
        // Offset 3 lies inside the emoji and 10 just behind the "c", so the start moves back to
        // the emoji and the "d" stays unlit.
        const auto msg = message(text, {1}, {{1, 3, 10}});
        QCOMPARE(lit(text, activeSegmentInfo(true, 1, msg, text, std::nullopt, nullptr)), family + u'c');
        // Both ends inside the emoji: present, but nothing shows.
        const auto inside = message(text, {1}, {{1, 3, 5}});
        const auto info = activeSegmentInfo(true, 1, inside, text, std::nullopt, nullptr);
        QVERIFY(info);
        QCOMPARE(lit(text, info), QString());
        // Offsets outside the text are pulled to its nearest end.
        QCOMPARE(safeCharIndex(text, -3), 0);
        QCOMPARE(safeCharIndex(text, 500), text.size());
    }

    // Offsets count the received text; the bubble shows it cleaned. The lit words must be the spoken ones.
    void offsetsFollowTheCleaning_data() {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("tag removed") << "<orlo mood=\"x\">Hello.</orlo> Second sentence."
                                     << "Second sentence.";
        QTest::newRow("leading blanks trimmed") << "\n\n   First. Then this."
                                                << "Then this.";
        QTest::newRow("blank lines squeezed") << "First.\n\n\n\n\nThen this."
                                              << "Then this.";
        QTest::newRow("run over a tag") << "A.\n\n<orlo>\n\nB here."
                                        << "B here.";
        QTest::newRow("nothing removed") << "Plain. Text."
                                         << "Text.";
    }
    void offsetsFollowTheCleaning() {
        QFETCH(QString, received);
        QFETCH(QString, spoken);
        // indexOf counts UTF-16 units while segments count scalars, so the position is converted
        // before use. The spoken words must occur just once in the received text, as the first
        // match is taken.
        const qsizetype at = received.indexOf(spoken);
        const qint64 lo = OrloUnicodeScalars::scalarOffset(received, at);
        const qint64 hi = lo + OrloUnicodeScalars::count(spoken);
        const auto msg = message(received, {4}, {{4, lo, hi}});
        const auto cleaning = OrloDisplayOffsetMap::forCleaning(received);
        const QString shown = OrloTextSanitizer::cleanForDisplay(received);
        // The map and the sanitizer have to agree: same shown text, the received length mapped
        // onto the shown length, and identity exactly when cleaning changed nothing.
        QCOMPARE(cleaning.shownText(), shown);
        QCOMPARE(cleaning.map(OrloUnicodeScalars::count(received)), OrloUnicodeScalars::count(shown));
        QCOMPARE(cleaning.isIdentity(), shown == received);
        QCOMPARE(lit(shown, activeSegmentInfo(true, 4, msg, shown, std::nullopt, &cleaning)), spoken);
    }
};

// No application object is made, which is enough as long as the cases call plain functions and
// need neither events nor a window.
QTEST_APPLESS_MAIN(tst_OrloVoiceSyncedSpan)
#include "tst_OrloVoiceSyncedSpan.moc"
