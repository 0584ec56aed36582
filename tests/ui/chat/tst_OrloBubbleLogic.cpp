/*
 * Checks the pure decisions behind a chat bubble: who is named as sender, what is read aloud,
 * which images count, the outline, the file card and the swipe that starts a reply. Messages come
 * from one small factory, and Qt Test runs each private slot, feeding it table rows where a slot
 * of the same name ending in _data exists. Most checks are single calls with no state between
 * them. The swipe test is the exception: one ReplySwipe goes through several drags, so its lines
 * depend on their order.
 */
#include "records/OrloI18n.h"
#include "ui/chat/OrloBubbleLogic.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace OrloBubbleLogic;

namespace {

// The list of ids comes before the single id here, while the constructor takes the single id
// first. Both can be given as braces, so check the position when adding a call.
OrloMessage message(const QString &role, const QString &source, const QString &text = QStringLiteral("hi"),
                    QStringList imageIds = {}, QString imageId = {}, QList<OrloFileAttachment> files = {}) {
    return OrloMessage(1, 0, role, source, text, 0, {}, {}, imageId, imageIds, files, std::nullopt, {});
}

} // namespace

class tst_OrloBubbleLogic : public QObject {
    Q_OBJECT

private slots:
    void senders_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("accent");
        // The role is matched after trimming and without regard to case, so "  USER " still gives
        // the user's label and accent.
        QTest::newRow("user any case") << "  USER "
                                       << "text"
                                       << "You"
                                       << "accentCyan";
        // With an empty source, the role alone has to mark the message as the agent's.
        QTest::newRow("ag in capitals") << "AG"
                                        << ""
                                        << "Antigravity"
                                        << "accentIndigo";
        // The role says assistant, but "agent" found anywhere in the source wins, here in the
        // middle of "subagents".
        QTest::newRow("agent inside a word") << "assistant"
                                             << "subagents"
                                             << "Antigravity"
                                             << "accentIndigo";
        QTest::newRow("assistant") << "assistant"
                                   << "voice"
                                   << "Orlo"
                                   << "accentAmber";
        // An empty role is not an error: it falls back to the assistant's name and colour.
        QTest::newRow("blank") << ""
                               << ""
                               << "Orlo"
                               << "accentAmber";
    }
    void senders() {
        QFETCH(QString, role);
        QFETCH(QString, source);
        QFETCH(QString, label);
        QFETCH(QString, accent);
        const auto msg = message(role, source);
        QCOMPARE(senderLabel(msg, QStringLiteral("en")), label);
        QCOMPARE(senderAccentName(msg), accent);
    }

    // What a screen reader reads for a message: who spoke and the text, a table row by row.
    void spoken_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("reply") << "assistant"
                               << "Sure, on it."
                               << "en"
                               << "Orlo: Sure, on it.";
        // The expected name goes through the same translation call, so rewording the French text
        // does not break this row. The spaces around "Hi" must be gone.
        QTest::newRow("own, translated")
            << "user"
            << "  Hi  "
            << "fr" << (OrloI18n::t(QStringLiteral("You"), QStringLiteral("fr")) + QStringLiteral(": Hi"));
        // With no text the name stands alone, without the colon that otherwise follows it.
        QTest::newRow("nothing to read") << "assistant"
                                         << ""
                                         << "en"
                                         << "Orlo";
        // Each body row becomes one sentence pairing header and cell, so "| Sat | Park gate |"
        // reads "Day: Sat, Stop: Park gate." The header row and the dashes are not read by
        // themselves, and the blank lines around the table collapse.
        QTest::newRow("table")
            << "assistant"
            << "Plan:\n\n| Day | Stop |\n|---|---|\n| Sat | Park gate |\n| Sun | Old town |\n\nBye."
            << "en"
            << "Orlo: Plan:\nDay: Sat, Stop: Park gate.\nDay: Sun, Stop: Old town.\nBye.";
        // The same pipes inside a fence are code, so they must come through unchanged, fence marks
        // included.
        QTest::newRow("table in a code fence stays text")
            << "assistant"
            << "```\n| a | b |\n|---|---|\n| 1 | 2 |\n```"
            << "en"
            << "Orlo: ```\n| a | b |\n|---|---|\n| 1 | 2 |\n```";
    }
    void spoken() {
        QFETCH(QString, role);
        QFETCH(QString, text);
        QFETCH(QString, lang);
        QFETCH(QString, spoken);
        // The source is left empty so that the role alone picks the speaker's name.
        QCOMPARE(spokenText(message(role, "", text), lang), spoken);
    }

    void imageIds() {
        // Ids are trimmed before duplicates are dropped, so " a " and "a" are one image, kept at
        // its first place. The single id "b" is already in the list and adds nothing.
        QCOMPARE(effectiveImageIds(message("assistant", "", "", {" a ", "b", "a"}, "b")),
                 (QStringList{"a", "b"}));
        QCOMPARE(effectiveImageIds(message("assistant", "", "", {}, "c")), QStringList{"c"});
        // An id of spaces counts as no image, not as an image with an empty name.
        QCOMPARE(effectiveImageIds(message("assistant", "", "", {}, "  ")), QStringList{});
        // Tags and spaces leave nothing to quote, so the text is judged after cleaning. An image
        // alone, as in the next check, is enough to reply to.
        QVERIFY(!canReply(message("assistant", "", "<orlo></orlo>  ")));
        QVERIFY(canReply(message("assistant", "", "", {}, "c")));
    }

    void shape() {
        // A 20-point-high bubble draws every corner with radius at most 10.
        const QPainterPath p = bubblePath(QRectF(0, 0, 200, 20), 18, 18, 18, 5);
        QCOMPARE(p.boundingRect(), QRectF(0, 0, 200, 20));
        QVERIFY(p.contains(QPointF(100, 10)));
        // The corner's circle is centred on (10, 10), and (1, 1) lies about 12.7 from it, outside
        // the radius of 10.
        QVERIFY(!p.contains(QPointF(1, 1)));        // rounded with radius 10
        QVERIFY(!p.contains(QPointF(199.5, 19.5))); // radius 5 still rounds the corner tip
        // The last radius belongs to the bottom right corner, centred on (195, 15). This point is
        // about 2.8 away and inside; the one before is about 6.4 away and outside.
        QVERIFY(p.contains(QPointF(197, 17)));
        // Square corners with radius 0.
        QVERIFY(bubblePath(QRectF(0, 0, 50, 50), 0, 0, 0, 0).contains(QPointF(0.5, 0.5)));
    }

    void fileCards() {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("f.pdf"));
        QFile f(existing);
        // The ready state depends on the file being on disk, so an empty one is created and
        // closed. The temporary directory removes it when the test ends.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const OrloFileAttachment big{QStringLiteral("f1"), QStringLiteral("a.pdf"), 2621440,
                                     QStringLiteral("x")};
        const OrloFileAttachment empty{QStringLiteral("f2"), QStringLiteral("b.pdf"), 0,
                                       QStringLiteral("application/pdf")};
        // The id's prefix alone marks a file still being sent: no download flag or path is passed
        // for it below.
        const OrloFileAttachment local{QStringLiteral("local_file_9"), QStringLiteral("c"), 10, QString()};

        // 2621440 / (1024 * 1024) = 2.5. A size of 0 is treated as unknown, and the type takes its
        // place.
        QCOMPARE(fileCardState(big, false, {}).sizeText, QStringLiteral("2.5 MB"));
        QCOMPARE(fileCardState(empty, false, {}).sizeText, QStringLiteral("application/pdf"));
        const auto uploading = fileCardState(local, false, {});
        QCOMPARE(uploading.statusKey, QStringLiteral("file_uploading_status"));
        QVERIFY(!uploading.tappable);
        QVERIFY(uploading.trailingIcon.isEmpty());
        const auto downloading = fileCardState(big, true, {});
        QCOMPARE(downloading.statusKey, QStringLiteral("file_downloading_status"));
        QVERIFY(!downloading.tappable);
        const auto ready = fileCardState(big, false, existing);
        QCOMPARE(ready.statusKey, QStringLiteral("file_ready_to_share"));
        QCOMPARE(ready.trailingIcon, QStringLiteral("square.and.arrow.up"));
        // A copy that vanished counts as not downloaded.
        const auto gone = fileCardState(big, false, dir.filePath(QStringLiteral("missing")));
        QCOMPARE(gone.statusKey, QStringLiteral("file_tap_to_save"));
        QCOMPARE(gone.trailingIcon, QStringLiteral("arrow.down.circle.fill"));
    }

    void swipe() {
        // The arguments of change are the start position, the movement across, the movement down
        // and whether a reply is possible. It returns true just on the step that arms the swipe.
        ReplySwipe s;
        QVERIFY(!s.change(10, 80, 0, true)); // starts too close to the edge
        QCOMPARE(s.offset(), 0.0);
        QVERIFY(!s.change(30, 30, 16, true)); // not clearly rightward
        QVERIFY(!s.change(30, 80, 0, false)); // nothing to reply to
        QCOMPARE(s.offset(), 0.0);

        QVERIFY(!s.change(30, 40, 0, true));
        // The bubble follows at 0.85 of the finger: 40 gives 34 and 46 gives 39.1. Arming happens
        // somewhere between those two offsets.
        QCOMPARE(s.offset(), 34.0);
        QVERIFY(!s.end()); // not armed: nothing staged
        QCOMPARE(s.offset(), 0.0);

        QVERIFY(s.change(30, 46, 0, true)); // arms once
        QCOMPARE(s.offset(), 39.1);
        QVERIFY(!s.change(30, 100, 0, true)); // no second haptic
        // At the 0.85 rate this would be 85, so a long pull is damped; the 500 below stops at 72.
        QCOMPARE(s.offset(), 52.6);
        QVERIFY(!s.change(30, 20, 0, true)); // 17 pt: disarmed
        QVERIFY(!s.armed());
        QVERIFY(!s.end());

        // The earlier disarming and end leave no trace, so a new drag can arm and report true
        // again.
        QVERIFY(s.change(30, 60, 0, true));
        QVERIFY(!s.change(30, 500, 0, true));
        QCOMPARE(s.offset(), 72.0);
        QVERIFY(s.end()); // armed: the reply is staged
        QCOMPARE(s.offset(), 0.0);
    }
};

// These checks need no application object, so none is created. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(tst_OrloBubbleLogic)
#include "tst_OrloBubbleLogic.moc"
