// What the chat views are told by OrloChatLogic: file card states, image block sizes, reply blocks,
// the spoken span with the display cleaning carried through, and the views other screens plug in.

#include "records/OrloI18n.h"
#include "store/conversation/OrloAttachmentStaging.h"
#include "ui/chat/OrloChatLogic.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The source stays "text" in each message, so only the role, the text and the speech data vary
// between tests.
OrloMessage message(const QString &role, const QString &text, QList<qint64> ttsIds = {},
                    QList<OrloTtsSegment> segments = {}) {
    return OrloMessage(7, 0, role, QStringLiteral("text"), text, 0, ttsIds, segments, {}, {}, {},
                       std::nullopt, {});
}

} // namespace

// Results come back as QVariantMap for QML, where a misspelt key gives an empty value and no
// error. The tests therefore read each key by its literal name, and renaming one has to be done
// here and in the views together.
class tst_OrloChatLogic : public QObject {
    Q_OBJECT
private slots:
    void fileCard_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("statusKey");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("tappable");
        // Neither downloading nor downloaded is set, so the "local_file_" prefix of the id is what
        // makes this an upload. Such a card has no icon and takes no taps.
        QTest::newRow("being sent") << "local_file_1" << qint64(2621440) << "application/pdf" << false
                                    << false << "2.5 MB"
                                    << "file_uploading_status"
                                    << "" << false;
        QTest::newRow("downloading") << "f1" << qint64(2621440) << "application/pdf" << true << false
                                     << "2.5 MB"
                                     << "file_downloading_status"
                                     << "" << false;
        // 2048 bytes is exactly 2 KB and is shown without a decimal, unlike the 2.5 MB above.
        QTest::newRow("ready") << "f1" << qint64(2048) << "text/plain" << false << true << "2 KB"
                               << "file_ready_to_share"
                               << "square.and.arrow.up" << true;
        // A size of 0 means unknown, so the card shows the type instead of "0".
        QTest::newRow("no size shows the type")
            << "f1" << qint64(0) << "application/pdf" << false << false << "application/pdf"
            << "file_tap_to_save"
            << "arrow.down.circle.fill" << true;
    }
    void fileCard() {
        QFETCH(QString, id);
        QFETCH(qint64, size);
        QFETCH(QString, mime);
        QFETCH(bool, downloading);
        QFETCH(bool, downloaded);
        QFETCH(QString, sizeText);
        QFETCH(QString, statusKey);
        QFETCH(QString, icon);
        QFETCH(bool, tappable);
        QTemporaryDir dir;
        // The file is written for every row, also where downloaded is false. The state therefore
        // turns on the url map and the id, not on whether this file happens to exist.
        const QString path = dir.filePath(QStringLiteral("copy.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        const OrloFileAttachment file{id, QStringLiteral("Report.pdf"), size, mime};
        QVariantMap urls;
        if (downloaded)
            urls.insert(id, QUrl::fromLocalFile(path));
        // Both the list of running downloads and the map of finished copies are keyed by the
        // attachment's id. Passing the id in neither leaves the card offering a download.
        const QVariantMap card = OrloChatLogic::fileCard(file, downloading ? QStringList{id} : QStringList{},
                                                         urls, QStringLiteral("ja"));
        QCOMPARE(card.value("sizeText").toString(), sizeText);
        // Japanese is used so that a status text left untranslated, or taken from another
        // language, would show up. The expected text comes from the same table as the card's.
        QCOMPARE(card.value("statusText").toString(), OrloI18n::t(statusKey, QStringLiteral("ja")));
        QCOMPARE(card.value("trailingIcon").toString(), icon);
        QCOMPARE(card.value("tappable").toBool(), tappable);
        // The card must not carry a link unless there is a copy to open, so the other rows expect
        // an empty QUrl.
        QCOMPARE(card.value("localUrl").toUrl(), downloaded ? QUrl::fromLocalFile(path) : QUrl());
    }

    void downloadedCopyThatVanishedIsOfferedAgain() {
        const OrloFileAttachment file{QStringLiteral("f1"), QStringLiteral("a.txt"), 10,
                                      QStringLiteral("text/plain")};
        const QVariantMap urls{
            {QStringLiteral("f1"), QUrl::fromLocalFile(QStringLiteral("/nonexistent/a.txt"))}};
        // An entry in the map is not proof of a copy: the path is checked on disk, and a missing
        // file puts the card back to the download state.
        const QVariantMap card = OrloChatLogic::fileCard(file, {}, urls, QStringLiteral("en"));
        QVERIFY(!card.value("isReady").toBool());
        QCOMPARE(card.value("trailingIcon").toString(), QStringLiteral("arrow.down.circle.fill"));
    }

    void imageBlocks_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("tileWidth");
        QTest::addColumn<double>("tileHeight");
        QTest::addColumn<double>("width");
        // A single image gets its own larger tile of 210 by 158, and the block is as wide as that
        // tile.
        QTest::newRow("one large tile") << 1 << 1 << 210.0 << 158.0 << 210.0;
        // From two images on, tiles are squares of 112 in two columns with a gap of 6: 112 + 6 +
        // 112 = 230.
        QTest::newRow("two") << 2 << 1 << 112.0 << 112.0 << 230.0;
        QTest::newRow("three: two rows") << 3 << 2 << 112.0 << 112.0 << 230.0;
        // An odd last image still takes a whole row, so 11 images need (11 + 1) / 2 = 6 rows.
        QTest::newRow("eleven: six rows") << 11 << 6 << 112.0 << 112.0 << 230.0;
    }
    void imageBlocks() {
        QFETCH(int, count);
        QFETCH(int, rows);
        QFETCH(double, tileWidth);
        QFETCH(double, tileHeight);
        QFETCH(double, width);
        const QVariantMap layout = OrloChatLogic::imageBlockLayout(count);
        QCOMPARE(layout.value("rows").toInt(), rows);
        QCOMPARE(layout.value("tileWidth").toDouble(), tileWidth);
        QCOMPARE(layout.value("tileHeight").toDouble(), tileHeight);
        QCOMPARE(layout.value("width").toDouble(), width);
        // Gaps lie between rows and not around them. Three images give 2 * 112 + 6 = 230, eleven
        // give 6 * 112 + 5 * 6 = 702, and a single row has no gap.
        QCOMPARE(layout.value("height").toDouble(), rows * tileHeight + (rows - 1) * 6.0);
    }

    void imageSourcesAreEncoded() {
        // Outer spaces are trimmed first, then the slash and the inner space are encoded. Left
        // raw, the slash would read as a path separator in the image address.
        QCOMPARE(OrloChatLogic::imageSource(QStringLiteral(" a/b c ")),
                 QStringLiteral("image://orlo/a%2Fb%20c"));
        // A blank id must give an empty source, not the bare provider address, so that no image is
        // requested for it.
        QCOMPARE(OrloChatLogic::imageSource(QStringLiteral("  ")), QString());
    }

    void replyBlocks() {
        const QString text = QStringLiteral("Intro\n\n| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n\nOutro");
        // The text splits into prose, table and prose, and the blank lines between them belong to
        // no block.
        const QVariantList blocks = OrloChatLogic::markdownBlocks(text);
        QCOMPARE(blocks.size(), 3);
        const QVariantMap intro = blocks[0].toMap();
        QVERIFY(!intro.value("isTable").toBool());
        QCOMPARE(intro.value("content").toString(), QStringLiteral("Intro"));
        // This is where the block begins in the whole text. It is later handed to
        // activeSegmentInfo to turn message offsets into offsets within the block.
        QCOMPARE(intro.value("scalarStart").toDouble(), 0.0);
        const QVariantMap table = blocks[1].toMap();
        QVERIFY(table.value("isTable").toBool());
        QCOMPARE(table.value("blockId").toInt(), 1);
        QCOMPARE(table.value("headers").toStringList(), (QStringList{"a", "b", "c"}));
        // The colons in the delimiter row decide: ":--" is leading, ":-:" is center and "--:" is
        // trailing.
        QCOMPARE(table.value("alignments").toStringList(), (QStringList{"leading", "center", "trailing"}));
        QCOMPARE(table.value("rows").toList().first().toStringList(), (QStringList{"1", "2", "3"}));
        QCOMPARE(table.value("totalWidth").toDouble(), 216.0); // three columns of 72
        const QVariantMap outro = blocks[2].toMap();
        QCOMPARE(outro.value("content").toString(), QStringLiteral("Outro"));
        // The expected start is looked up, not written as a number, so the sample text can change.
        // It holds only characters of one UTF-16 unit, so indexOf is a fair measure.
        QCOMPARE(outro.value("scalarStart").toDouble(), double(text.indexOf(QStringLiteral("Outro"))));
        // No table, no blocks: the text shows in one piece.
        QVERIFY(OrloChatLogic::markdownBlocks(QStringLiteral("a | b\nc\nd")).isEmpty());
    }

    // The PC counts spoken offsets in the text as received; the bubble shows it cleaned. The span must
    // land on the same words in the shown text.
    void spokenSpanFollowsTheCleaning() {
        // The two spaces and the 18-character opening tag put 20 characters before "Hello" that
        // the bubble does not show. "Second one." runs from 33 to 44 here but from 13 to 24 in the
        // shown text.
        const QString received = QStringLiteral("  <orlo mood=\"calm\">Hello there. Second one.</orlo>\n");
        const qint64 secondStart = received.indexOf(QStringLiteral("Second"));
        const qint64 secondEnd = received.indexOf(QStringLiteral("</orlo>"));
        const OrloMessage msg =
            message(QStringLiteral("orlo"), received, {}, {OrloTtsSegment{5, secondStart, secondEnd}});
        const QString shown = OrloChatLogic::shownText(msg);
        QCOMPARE(shown, QStringLiteral("Hello there. Second one."));
        // The empty QVariant says that the shown text is the whole message and not one block of
        // it. A block's start is passed in that place when the reply is split.
        const QVariantMap info = OrloChatLogic::activeSegmentInfo(true, 5, msg, shown, QVariant());
        const int lower = info.value("lower").toInt();
        const int upper = info.value("upper").toInt();
        QCOMPARE(shown.mid(lower, upper - lower), QStringLiteral("Second one."));
        // The key joins the clip's id and the shifted range, "5_13_24" here, so it changes
        // whenever either of them does.
        QCOMPARE(info.value("key").toString(), QStringLiteral("5_%1_%2").arg(lower).arg(upper));
        // Not playing, or another message's clip: nothing lit.
        QVERIFY(OrloChatLogic::activeSegmentInfo(false, 5, msg, shown, QVariant()).isEmpty());
        QVERIFY(OrloChatLogic::activeSegmentInfo(true, 6, msg, shown, QVariant()).isEmpty());
    }

    void spokenSpanInsideBlocks() {
        const QString text = QStringLiteral("Before.\n| a | b |\n|---|---|\n| 1 | 2 |\nAfter.");
        // Three table lines of 9 characters plus line breaks follow "Before." and its break, so
        // this is 8 + 3 * 10 = 38.
        const qint64 afterStart = text.indexOf(QStringLiteral("After"));
        // One clip spoken across the whole reply: each prose block lights its own part.
        const OrloMessage msg =
            message(QStringLiteral("orlo"), text, {}, {OrloTtsSegment{9, 3, text.size()}});
        // The clip covers 3 to 44, and this block covers 0 to 7. Only the overlap is lit, which is
        // 3 to 7.
        const QVariantMap before =
            OrloChatLogic::activeSegmentInfo(true, 9, msg, QStringLiteral("Before."), 0);
        QCOMPARE(before.value("lower").toInt(), 3);
        QCOMPARE(before.value("upper").toInt(), 7);
        // With the block starting at 38, the clip becomes -35 to 6 in block terms, and the start
        // is cut to 0.
        const QVariantMap after =
            OrloChatLogic::activeSegmentInfo(true, 9, msg, QStringLiteral("After."), double(afterStart));
        QCOMPARE(after.value("lower").toInt(), 0);
        QCOMPARE(after.value("upper").toInt(), 6);
        // A sentence inside the first block leaves the second one dark.
        const OrloMessage first = message(QStringLiteral("orlo"), text, {}, {OrloTtsSegment{9, 0, 7}});
        QVERIFY(OrloChatLogic::activeSegmentInfo(true, 9, first, QStringLiteral("After."), double(afterStart))
                    .isEmpty());
    }

    void orbStateForQml() {
        const QVariantMap orb = OrloChatLogic::orbState(true, false, true, false, false, {0.12, 1.0, 0.3});
        QCOMPARE(orb.value("haloState").toString(), QStringLiteral("listening"));
        // Of the three levels, 1.0 is the loudest and 0.3 the last, so the orb must not simply
        // follow the newest one.
        QCOMPARE(orb.value("intensity").toDouble(), 1.0);
        QCOMPARE(orb.value("icon").toString(), QStringLiteral("waveform"));
        QCOMPARE(orb.value("iconColor").toString(), QStringLiteral("accentRed"));
        // The empty list of levels must be accepted too, since an orb at rest has no sound to
        // show.
        const QVariantMap idle = OrloChatLogic::orbState(false, true, false, false, false, {});
        QCOMPARE(idle.value("icon").toString(), QStringLiteral("qrcode.viewfinder"));
        QCOMPARE(idle.value("label").toString(), QStringLiteral("Orlo"));
    }

    void viewsOfOtherScreensAreFoundByName() {
        QVERIFY(OrloChatLogic::moduleHasView(QStringLiteral("ContentView")));
        QVERIFY(!OrloChatLogic::moduleHasView(QStringLiteral("NoSuchSheetView")));
        // The name becomes part of a resource path, so one that climbs out of the module's
        // directory must not be found. An empty name is likewise no view.
        QVERIFY(!OrloChatLogic::moduleHasView(QStringLiteral("../Main")));
        QVERIFY(!OrloChatLogic::moduleHasView(QString()));
        QCOMPARE(OrloChatLogic::moduleViewUrl(QStringLiteral("ContentView")),
                 QUrl(QStringLiteral("qrc:/qt/qml/Ovalin/ContentView.qml")));
    }

    void sharedFilesShowTheirOwnName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        // A download is stored as the fixed prefix, the id, 12 hex digits and then the name,
        // joined by underscores. Everything before the name is removed.
        QTest::newRow("download") << "/tmp/ovalin_file_file-report_0123456789ab_Trip report.pdf"
                                  << "Trip report.pdf";
        // Both the id and the name hold underscores, so counting them cannot find the border; the
        // group of hex digits has to.
        QTest::newRow("id with underscores") << "/tmp/ovalin_file_a_b_c_abcdefabcdef_notes_v2.txt"
                                             << "notes_v2.txt";
        QTest::newRow("another file") << "/home/me/report.pdf"
                                      << "report.pdf";
        // Nothing follows the prefix, so removing it would leave an empty label. The whole file
        // name is shown instead.
        QTest::newRow("prefix only") << "/tmp/ovalin_file_x_0123456789ab_"
                                     << "ovalin_file_x_0123456789ab_";
    }
    void sharedFilesShowTheirOwnName() {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(OrloChatLogic::sharedFileName(QUrl::fromLocalFile(path)), shown);
    }

    // Named as a download is named: only the program's own prefix goes, whatever the id and the name
    // hold (underscores, runs of hex digits that look like the prefix's hash).
    void downloadsShowTheNameTheyCameWith_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "f42"
                               << "report.pdf";
        // Cutting at the last group of hex digits would leave only "v2.pdf" of this name.
        QTest::newRow("hex run in the name") << "f42"
                                             << "report_deadbeef0123_v2.pdf";
        QTest::newRow("two hex runs in the name") << "f42"
                                                  << "a_0123456789ab_deadbeef0123_b.txt";
        // Here the first group of hex digits belongs to the id, so cutting there would leave part
        // of the prefix in the label. Together with the rows above, this means that position alone
        // cannot pick out the prefix's own hash.
        QTest::newRow("hex run in the id") << "x_0123456789ab_y"
                                           << "notes.txt";
        QTest::newRow("hex runs in both") << "deadbeef0123_7"
                                          << "scan_abcdefabcdef_1.png";
        QTest::newRow("id with underscores") << "a_b_c"
                                             << "notes_v2.txt";
        QTest::newRow("no name: the id") << "file-9"
                                         << "";
    }
    void downloadsShowTheNameTheyCameWith() {
        QFETCH(QString, id);
        QFETCH(QString, name);
        // The name is built by the code that names real downloads, not typed by hand. The two
        // functions have to agree, and a change of the format in just one of them fails here.
        const QString local = OrloAttachmentStaging::downloadedFileName(id, name);
        QCOMPARE(OrloChatLogic::sharedFileName(QUrl::fromLocalFile(QStringLiteral("/tmp/") + local)),
                 name.isEmpty() ? id : name);
    }

    // A table's scroll handle: its share of the track is the share of the table in view; it never
    // leaves the track, whatever the scroll position says; and a handle position maps back.
    void tableScrollHandle_data() {
        QTest::addColumn<double>("track");
        QTest::addColumn<double>("view");
        QTest::addColumn<double>("content");
        QTest::addColumn<double>("pos");
        QTest::addColumn<double>("handlePos");
        QTest::addColumn<double>("handleSize");
        // The size is track * view / content = 100 * 200 / 400 = 50, which leaves 50 of the track
        // for the handle to travel.
        QTest::newRow("at the start") << 100.0 << 200.0 << 400.0 << 0.0 << 0.0 << 50.0;
        // The content can move 400 - 200 = 200, so 100 is half of it and the handle sits at half
        // of its travel, 25.
        QTest::newRow("half way") << 100.0 << 200.0 << 400.0 << 100.0 << 25.0 << 50.0;
        QTest::newRow("at the end") << 100.0 << 200.0 << 400.0 << 200.0 << 50.0 << 50.0;
        QTest::newRow("overscrolled past the end") << 100.0 << 200.0 << 400.0 << 900.0 << 50.0 << 50.0;
        QTest::newRow("overscrolled before the start") << 100.0 << 200.0 << 400.0 << -40.0 << 0.0 << 50.0;
        // A size of 0 is how a view learns to draw no handle. It also keeps the case with no
        // scrolling distance from dividing by zero.
        QTest::newRow("everything in view: no handle") << 100.0 << 400.0 << 400.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("no track") << 0.0 << 200.0 << 400.0 << 0.0 << 0.0 << 0.0;
        // NaN passes through ordinary comparisons as false, so a simple clamp could let it out
        // again. It has to count as the start.
        QTest::newRow("no position") << 100.0 << 200.0 << 400.0 << qQNaN() << 0.0 << 50.0;
    }
    void tableScrollHandle() {
        QFETCH(double, track);
        QFETCH(double, view);
        QFETCH(double, content);
        QFETCH(double, pos);
        QFETCH(double, handlePos);
        QFETCH(double, handleSize);
        const QVariantMap h = OrloChatLogic::scrollHandle(track, view, content, pos);
        QCOMPARE(h.value("position").toDouble(), handlePos);
        QCOMPARE(h.value("size").toDouble(), handleSize);
        // The way back can be checked only where it is unique: overscrolled positions were clamped
        // and cannot be recovered. The NaN row is left out as well, since comparisons with NaN are
        // false.
        if (handleSize > 0 && pos >= 0 && pos <= content - view)
            QCOMPARE(OrloChatLogic::scrollContentAt(handlePos, track, view, content), pos);
    }
    void tableScrollFromTheHandle() {
        // Past either end of the track the table stops at its own ends.
        QCOMPARE(OrloChatLogic::scrollContentAt(-30, 100, 200, 400), 0.0);
        // The handle can travel only 100 - 50 = 50, so 90 is beyond the end and gives the furthest
        // scroll, 400 - 200 = 200.
        QCOMPARE(OrloChatLogic::scrollContentAt(90, 100, 200, 400), 200.0);
        QCOMPARE(OrloChatLogic::scrollContentAt(qQNaN(), 100, 200, 400), 0.0);
        // With everything in view there is no travel to divide by, so any handle position means
        // the start.
        QCOMPARE(OrloChatLogic::scrollContentAt(50, 100, 400, 400), 0.0);
    }

    void colourAtAnOpacity() {
        const QColor c = OrloChatLogic::withAlpha(QColor(10, 20, 30), 0.25);
        QCOMPARE(c.red(), 10);
        // 0.25 * 255 = 63.75, which is rounded to 64 and not cut to 63.
        QCOMPARE(c.alpha(), 64);
        // An opacity above 1 is held at 1. Qt 6 returns alphaF as a float, hence the f on the
        // expected value.
        QCOMPARE(OrloChatLogic::withAlpha(Qt::red, 2).alphaF(), 1.0f);
    }
};

// A core application is enough, since nothing here opens a window or draws.
QTEST_GUILESS_MAIN(tst_OrloChatLogic)
#include "tst_OrloChatLogic.moc"
