#include "../../store/OrloStoreTestEnv.h"
#include "platform/OrloFakeHaptics.h"
#include "platform/OrloFakeTimerSource.h"
#include "platform/OrloFileCopyTask.h"
#include "SlowPipe.h"
#include "ui/chat/ContentViewController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

OrloMessage msg(qint64 id, const QString &role, const QString &text) {
    return OrloMessage(id, 0, role, QStringLiteral("text"), text, 0, {}, {}, {}, {}, {}, std::nullopt, {});
}

} // namespace

class tst_ContentViewController : public QObject {
    Q_OBJECT

    std::unique_ptr<OrloStoreTestEnv> env;
    std::shared_ptr<OrloFakeTimerSource> clock;
    std::shared_ptr<OrloFakeHaptics> haptics;
    std::unique_ptr<ContentViewController> view;

    OrloAppStore &store() { return *env->store; }
    void setMessages(const QList<OrloMessage> &messages) { store().setMessages(messages); }

private slots:
    void init() {
        env = std::make_unique<OrloStoreTestEnv>();
        env->make();
        clock = std::make_shared<OrloFakeTimerSource>();
        haptics = std::make_shared<OrloFakeHaptics>();
        OrloHaptics::setCurrent(haptics);
        view = std::make_unique<ContentViewController>();
        view->setTimerSource(clock);
        view->setStore(env->store.get());
    }
    void cleanup() {
        view.reset();
        env.reset();
        OrloHaptics::setCurrent(nullptr);
    }

    void edgeSwipe_data() {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<bool>("opens");
        QTest::newRow("exactly 54") << 54.0 << 0.0 << false;
        QTest::newRow("too steep") << 60.0 << 45.0 << false; // 60 is not more than 60.75
        QTest::newRow("opens") << 60.0 << 40.0 << true;
        QTest::newRow("upwards counts by size") << 60.0 << -40.0 << true;
        QTest::newRow("leftwards") << -80.0 << 0.0 << false;
    }
    void edgeSwipe() {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(bool, opens);
        QSignalSpy keyboard(view.get(), &ContentViewController::dismissKeyboardRequested);
        QCOMPARE(view->edgeSwipeEnded(dx, dy), opens);
        QCOMPARE(view->isDrawerOpen(), opens);
        QCOMPARE(haptics->count(OrloHaptics::Impact::Light), opens ? 1 : 0);
        QCOMPARE(keyboard.size(), opens ? 1 : 0);
        // While open, the strip is gone: nothing more happens.
        QVERIFY(!view->edgeSwipeEnded(100, 0) || !opens);
    }

    void feedBottomInset_data() {
        QTest::addColumn<double>("chrome");
        QTest::addColumn<double>("inset");
        QTest::newRow("not laid out") << 0.0 << 104.0;
        QTest::newRow("negative") << -20.0 << 104.0;
        QTest::newRow("not a number") << std::nan("") << 104.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 104.0;
        QTest::newRow("composer at rest") << 56.0 << 104.0;
        QTest::newRow("exactly fits") << 64.0 << 104.0;
        QTest::newRow("one more point") << 65.0 << 105.0;
        QTest::newRow("five lines and a quote") << 220.0 << 260.0;
    }
    void feedBottomInset() {
        QFETCH(double, chrome);
        QFETCH(double, inset);
        QCOMPARE(ContentViewController::feedBottomInset(chrome), inset);
    }

    void sheetsReplaceByIdentity() {
        QSignalSpy changed(view.get(), &ContentViewController::activeSheetChanged);
        QVERIFY(view->presentSheetNamed(QStringLiteral("qrScanner")));
        QVERIFY(view->presentSheetNamed(QStringLiteral("qrScanner"))); // same id: no change
        QCOMPARE(changed.size(), 1);
        view->presentShareFile(QUrl::fromLocalFile(QStringLiteral("/tmp/a/report.pdf")));
        QCOMPARE(view->activeSheetId(), QStringLiteral("shareFile_report.pdf"));
        view->presentShareFile(QUrl::fromLocalFile(QStringLiteral("/tmp/b/report.pdf"))); // same file name
        QCOMPARE(changed.size(), 2);
        view->presentLegal(QStringLiteral("privacy"));
        QCOMPARE(view->activeSheetId(), QStringLiteral("legal_privacy"));
        view->presentPreviewChatImage(QStringLiteral("img1"));
        view->presentPreviewChatImage(QStringLiteral("img2"));
        QCOMPARE(view->activeSheetId(), QStringLiteral("previewChatImage_img2"));
        QVERIFY(!view->presentSheetNamed(QStringLiteral("legal"))); // needs a payload
        QVERIFY(!view->presentSheetNamed(QStringLiteral("nope")));
        view->sheetClosed();
        QVERIFY(!view->hasActiveSheet());

        const QUuid id = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
        PendingImageAttachment staged{id, QImage(), QByteArray("png")};
        QCOMPARE(OrloActiveSheet::editAttachment(staged).id(),
                 QStringLiteral("editAttachment_0F8FAD5B-D9CB-469F-A165-70867728950E"));
        QVERIFY(!view->presentEditAttachment(id.toString())); // not staged: nothing opens
        QVERIFY(!view->hasActiveSheet());

        const QStringList plainIds{"settings",    "qrScanner",    "manualPairing", "photoPicker",
                                   "videoPicker", "cameraPicker", "revokeDevices", "feedback"};
        for (const QString &name : plainIds) {
            QVERIFY(view->presentSheetNamed(name));
            QCOMPARE(view->activeSheetId(), name);
        }
    }

    // The chrome's callbacks: each writes its case, the importer flag or the drawer at once.
    void chromeCallbacks_data() {
        QTest::addColumn<QString>("callback");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("header qr") << "openQrPair"
                                   << "qrScanner";
        QTest::newRow("header manual") << "openManualPair"
                                       << "manualPairing";
        QTest::newRow("drawer settings") << "openSettings"
                                         << "settings";
        QTest::newRow("photo library") << "pickPhotoLibrary"
                                       << "photoPicker";
        QTest::newRow("camera") << "pickCamera"
                                << "cameraPicker";
        QTest::newRow("video") << "pickVideo"
                               << "videoPicker";
        QTest::newRow("file") << "pickFile"
                              << "";
    }
    void chromeCallbacks() {
        QFETCH(QString, callback);
        QFETCH(QString, sheet);
        // Another sheet is up: the new case replaces it.
        view->presentSheetNamed(QStringLiteral("feedback"));
        QVERIFY(QMetaObject::invokeMethod(view.get(), callback.toLatin1().constData()));
        QCOMPARE(view->activeSheetId(), sheet.isEmpty() ? QStringLiteral("feedback") : sheet);
        QCOMPARE(view->showFileImporter(), callback == QLatin1String("pickFile"));
        QVERIFY(!view->showRemoteDesktop());
        QVERIFY(!view->isDrawerOpen());
        QVERIFY(haptics->impacts.isEmpty());
    }

    void editAttachmentOpensThatPicture() {
        store().addPendingImage(QImage(20, 10, QImage::Format_RGB32));
        store().addPendingImage(QImage(10, 20, QImage::Format_RGB32));
        const QUuid second = store().pendingAttachments().at(1).id;
        const QString text = second.toString(QUuid::WithoutBraces).toUpper();
        // The composer names it in upper case; any spelling of the same id finds it.
        QVERIFY(view->presentEditAttachment(text));
        QCOMPARE(view->activeSheetId(), QStringLiteral("editAttachment_") + text);
        QCOMPARE(view->activeSheet()->attachment.id, second);
        view->sheetClosed();
        QVERIFY(view->presentEditAttachment(second.toString()));
        QCOMPARE(view->activeSheetId(), QStringLiteral("editAttachment_") + text);
        QVERIFY(!view->presentEditAttachment(QStringLiteral("not-an-id")));
        QCOMPARE(view->activeSheet()->attachment.id, second);
    }

    void remoteDesktopLeavesTheSheet() {
        view->presentSheetNamed(QStringLiteral("settings"));
        view->sheetClosed(); // the settings sheet closes itself first
        view->openRemoteDesktop();
        QVERIFY(view->showRemoteDesktop());
        QVERIFY(!view->hasActiveSheet());
    }

    // Only the topmost overlay that is up takes input: a popup over the cover over a sheet over the
    // drawer over the chat.
    void inputLayer_data() {
        QTest::addColumn<bool>("drawer");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<bool>("cover");
        QTest::addColumn<bool>("popup");
        QTest::addColumn<int>("layer");
        using V = ContentViewController;
        QTest::newRow("nothing up") << false << false << false << false << int(V::ChatLayer);
        QTest::newRow("drawer") << true << false << false << false << int(V::DrawerLayer);
        QTest::newRow("sheet over the drawer") << true << true << false << false << int(V::SheetLayer);
        QTest::newRow("sheet") << false << true << false << false << int(V::SheetLayer);
        QTest::newRow("cover over a sheet") << false << true << true << false << int(V::CoverLayer);
        QTest::newRow("popup over all") << true << true << true << true << int(V::PopupLayer);
        QTest::newRow("popup over the chat") << false << false << false << true << int(V::PopupLayer);
    }
    void inputLayer() {
        QFETCH(bool, drawer);
        QFETCH(bool, sheet);
        QFETCH(bool, cover);
        QFETCH(bool, popup);
        QFETCH(int, layer);
        QCOMPARE(int(ContentViewController::inputLayerFor(drawer, sheet, cover, popup)), layer);

        // The screen's own state gives the same, and says when it changes.
        QSignalSpy changed(view.get(), &ContentViewController::inputLayerChanged);
        view->setIsDrawerOpen(drawer);
        if (sheet)
            view->presentSheetNamed(QStringLiteral("settings"));
        view->setShowRemoteDesktop(cover);
        view->setPopupOpen(popup);
        QCOMPARE(int(view->inputLayer()), layer);
        QCOMPARE(changed.isEmpty(), layer == int(ContentViewController::ChatLayer));
        view->setPopupOpen(false);
        view->setShowRemoteDesktop(false);
        view->sheetClosed();
        view->setIsDrawerOpen(false);
        QCOMPARE(int(view->inputLayer()), int(ContentViewController::ChatLayer));
    }

    void scrollToLatest() {
        view->reportBottomAnchor(900, 500); // 400 below: scrolled up
        QVERIFY(!view->isUserNearBottom());
        QSignalSpy scroll(view.get(), &ContentViewController::scrollToBottomRequested);
        view->pressScrollToLatest();
        QVERIFY(view->isUserNearBottom());
        QVERIFY(!view->hasUnreadWhileScrolledUp());
        QCOMPARE(view->scrollToBottomToken(), 1);
        QCOMPARE(scroll.size(), 1);
        QCOMPARE(scroll.first().first().toDouble(), 0.22);
        // Even at the end already, the token still moves.
        view->pressScrollToLatest();
        QCOMPARE(view->scrollToBottomToken(), 2);
        QCOMPARE(haptics->count(OrloHaptics::Impact::Light), 2);
    }

    // The eased scroll of the button has landed: rows it built may still lay out taller, and the end is
    // held (put back at once) until it has stayed in place for a second; not when the reader scrolled
    // away meanwhile or a finger took the list.
    void landedScrollHoldsTheEnd_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("jumps");
        QTest::newRow("landed") << QString() << 1;
        QTest::newRow("scrolled away first") << QStringLiteral("away") << 0;
        QTest::newRow("finger after landing") << QStringLiteral("finger") << 0;
    }
    void landedScrollHoldsTheEnd() {
        QFETCH(QString, before);
        QFETCH(int, jumps);
        setMessages({msg(1, "user", "hi"), msg(2, "assistant", "Answer")});
        view->feedShown();
        clock->advance(1.1);
        QVERIFY(!view->isHoldingEnd());
        view->reportBottomAnchor(2000, 500);
        view->pressScrollToLatest();
        if (before == QLatin1String("away"))
            view->reportBottomAnchor(2000, 500);
        view->endScrollLanded();
        if (before == QLatin1String("finger"))
            view->feedMovedByUser();
        QCOMPARE(view->isHoldingEnd(), jumps > 0);
        QSignalSpy scroll(view.get(), &ContentViewController::scrollToBottomRequested);
        view->reportContentResized(660, 500); // a row built on the way laid out taller
        clock->advance(0);
        QCOMPARE(scroll.size(), jumps);
        if (jumps > 0) {
            QCOMPARE(scroll.first().first().toDouble(), 0.0);
            QVERIFY(view->isUserNearBottom());
            view->reportBottomAnchor(500, 500);
            clock->advance(1.1);
            QVERIFY(!view->isHoldingEnd());
        }
    }

    // The feed changes size (the window resized): at or near the end it goes to the end at once and
    // holds it while its rows re-wrap taller or shorter; read further up, it stays where it is.
    void resizeKeepsTheEnd_data() {
        QTest::addColumn<double>("before"); // how far below the view the end lay
        QTest::addColumn<bool>("following");
        QTest::addColumn<int>("jumps");
        QTest::addColumn<QSize>("to");
        QTest::newRow("at the end, narrower") << 0.0 << false << 1 << QSize(360, 500);
        QTest::newRow("at the end, shorter") << 0.0 << false << 1 << QSize(430, 400);
        QTest::newRow("at the end, wider and taller") << 0.0 << false << 1 << QSize(700, 900);
        QTest::newRow("near the end") << 90.0 << false << 1 << QSize(360, 500);
        QTest::newRow("reading further up") << 91.0 << false << 0 << QSize(360, 500);
        QTest::newRow("following new content") << 0.0 << true << 0 << QSize(360, 500);
    }
    void resizeKeepsTheEnd() {
        QFETCH(double, before);
        QFETCH(bool, following);
        QFETCH(int, jumps);
        QFETCH(QSize, to);
        setMessages({msg(1, "user", "hi"), msg(2, "assistant", "Answer")});
        view->feedShown();
        view->feedResized(430, 500);
        clock->advance(1.1);
        QVERIFY(!view->isHoldingEnd());
        view->reportBottomAnchor(500 + before, 500);
        if (following)
            setMessages({msg(1, "user", "hi"), msg(2, "assistant", "Answer, longer")});
        QSignalSpy scroll(view.get(), &ContentViewController::scrollToBottomRequested);
        view->feedResized(430, 500); // told again, the same: nothing to do
        QCOMPARE(scroll.size(), 0);
        view->feedResized(to.width(), to.height());
        QCOMPARE(scroll.size(), jumps);
        if (jumps > 0)
            QCOMPARE(scroll.first().first().toDouble(), 0.0);
        QCOMPARE(view->isHoldingEnd(), before <= 90);
        QCOMPARE(view->isUserNearBottom(), before <= 90);
        if (before > 90) {
            view->reportContentResized(1400, 500);
            clock->advance(1.1);
            QCOMPARE(scroll.size(), 0);
            return;
        }
        scroll.clear();
        // The rows re-wrap taller, then shorter: each time the end goes back, at once.
        view->reportBottomAnchor(500, 500);
        view->reportContentResized(740, 500);
        clock->advance(0);
        view->reportBottomAnchor(500, 500);
        view->reportContentResized(500.3, 500);
        clock->advance(0.1);
        // While following, the follow-scroll goes on down (once per burst, eased).
        QCOMPARE(scroll.size(), following ? 1 : 2);
        QCOMPARE(scroll.last().first().toDouble(),
                 following ? ContentViewController::kFollowScrollDuration : 0.0);
        QVERIFY(view->isUserNearBottom());
        QVERIFY(!view->hasUnreadWhileScrolledUp());
        // Quiet for a second: the geometry decides again.
        view->reportBottomAnchor(500, 500);
        clock->advance(1.1);
        QVERIFY(!view->isHoldingEnd());
    }

    void nearBottomTracking() {
        view->reportBottomAnchor(590, 500); // exactly 90 below counts as near
        QVERIFY(view->isUserNearBottom());
        view->reportBottomAnchor(591, 500);
        QVERIFY(!view->isUserNearBottom());
        view->reportBottomAnchor(0, 500); // ignored
        view->reportBottomAnchor(-20, 500);
        QVERIFY(!view->isUserNearBottom());
        // Before the feed has a height it is not laid out: nothing is concluded from it.
        view->reportBottomAnchor(400, 400);
        QVERIFY(view->isUserNearBottom());
        view->reportBottomAnchor(900, 0);
        QVERIFY(view->isUserNearBottom());
    }

    void growthWhileAtTheEndScrollsOncePerBurst() {
        setMessages({msg(1, "user", "hi"), msg(2, "assistant", "A")});
        clock->advance(1);
        QSignalSpy scroll(view.get(), &ContentViewController::scrollToBottomRequested);
        for (const char *text : {"An", "Ans", "Answ", "Answer"}) {
            setMessages({msg(1, "user", "hi"), msg(2, "assistant", text)});
            clock->advance(0.03);
        }
        QCOMPARE(scroll.size(), 0);
        clock->advance(0.03);
        QCOMPARE(scroll.size(), 1);
        QCOMPARE(scroll.first().first().toDouble(), 0.16);
        QCOMPARE(view->lastObservedTailLength(), 6);
    }

    void growthWhileScrolledUp() {
        setMessages({msg(1, "user", "hi"), msg(2, "assistant", "Answer")});
        clock->advance(1);
        view->reportBottomAnchor(1000, 500);
        QSignalSpy scroll(view.get(), &ContentViewController::scrollToBottomRequested);
        setMessages({msg(1, "user", "hi"), msg(2, "assistant", "Answex")}); // same length
        QVERIFY(!view->hasUnreadWhileScrolledUp());
        setMessages({msg(1, "user", "hi"), msg(2, "assistant", "Answer!")});
        QVERIFY(view->hasUnreadWhileScrolledUp());
        // Shrinking while scrolled up changes nothing.
        setMessages({msg(1, "user", "hi")});
        QVERIFY(view->hasUnreadWhileScrolledUp());
        clock->advance(1);
        QCOMPARE(scroll.size(), 0);

        // The user's own new message (role in any case, with blanks) brings them back to the end.
        setMessages({msg(1, "user", "hi"), msg(3, "  User\n", "again")});
        QVERIFY(view->isUserNearBottom());
        QVERIFY(!view->hasUnreadWhileScrolledUp());
        // The own row, laid out, moves the end away before the follow-scroll: still followed, and a
        // row that turns out taller is followed again.
        view->reportBottomAnchor(1000, 500);
        QVERIFY(view->isUserNearBottom());
        clock->advance(0.1);
        QCOMPARE(scroll.size(), 1);
        QCOMPARE(scroll.last().first().toDouble(), 0.16);
        view->reportContentResized(700, 500);
        clock->advance(0.1);
        QCOMPARE(scroll.size(), 2);
        view->reportContentResized(500, 500); // in place: nothing more
        clock->advance(0.1);
        QCOMPARE(scroll.size(), 2);
        // After a second the geometry decides again.
        clock->advance(1);
        QVERIFY(!view->isHoldingEnd());
        view->reportBottomAnchor(1000, 500);
        QVERIFY(!view->isUserNearBottom());

        // The user scrolls away before the follow-scroll of their next message: it does nothing.
        setMessages({msg(1, "user", "hi"), msg(3, "user", "again"), msg(4, "user", "and again")});
        QVERIFY(view->isUserNearBottom());
        view->feedMovedByUser();
        view->reportBottomAnchor(1000, 500);
        QVERIFY(!view->isUserNearBottom());
        clock->advance(0.1);
        QCOMPARE(scroll.size(), 2);
    }

    void emptyListAndSwitchReset() {
        setMessages({msg(1, "user", "hi")});
        view->feedMovedByUser();
        view->reportBottomAnchor(1000, 500);
        setMessages({msg(1, "user", "hi"), msg(2, "assistant", "x")});
        QVERIFY(view->hasUnreadWhileScrolledUp());
        setMessages({});
        QVERIFY(view->isUserNearBottom());
        QVERIFY(!view->hasUnreadWhileScrolledUp());
        QCOMPARE(view->lastObservedMsgCount(), 0);

        setMessages({msg(1, "user", "hi")}); // schedules a follow-scroll
        QSignalSpy scroll(view.get(), &ContentViewController::scrollToBottomRequested);
        store().setActiveCid(QStringLiteral("other"));
        QCOMPARE(scroll.size(), 1);
        QCOMPARE(scroll.first().first().toDouble(), 0.0); // unanimated jump to the end
        clock->advance(1);
        QCOMPARE(scroll.size(), 1); // the pending follow-scroll was cancelled
    }

    // A conversation switch: the old list is still shown until the new one arrives; neither its
    // re-layout nor the new rows being built read as the user scrolling away, and the new list opens
    // at its end without animation and with no unread flag.
    void switchOpensTheNewListAtItsEnd() {
        QList<OrloMessage> first, second;
        for (int i = 1; i <= 60; ++i) {
            first << msg(i, i % 2 ? "user" : "assistant", QStringLiteral("first %1").arg(i));
            second << msg(100 + i, i % 2 ? "user" : "assistant", QStringLiteral("second %1").arg(i));
        }
        setMessages(first);
        view->feedShown();
        view->reportBottomAnchor(500, 500);
        view->feedMovedByUser();
        view->reportBottomAnchor(3000, 500); // the user reads further up
        QVERIFY(!view->isUserNearBottom());
        QSignalSpy scroll(view.get(), &ContentViewController::scrollToBottomRequested);

        store().setActiveCid(QStringLiteral("other"));
        QVERIFY(view->isHoldingEnd());
        QVERIFY(view->isUserNearBottom());
        QCOMPARE(scroll.size(), 1);
        // The old list's re-layout moves the view: no flag changes, the end is put back next turn.
        view->reportBottomAnchor(9000, 500);
        QVERIFY(view->isUserNearBottom());
        QCOMPARE(scroll.size(), 1);
        clock->advance(0);
        QCOMPARE(scroll.size(), 2);
        QCOMPARE(scroll.last().first().toDouble(), 0.0);

        // The new list: a jump at once (not a follow-scroll), counters taken from it, nothing unread.
        setMessages(second);
        QCOMPARE(scroll.size(), 3);
        QCOMPARE(scroll.last().first().toDouble(), 0.0);
        QCOMPARE(view->lastObservedMsgCount(), 60);
        QVERIFY(!view->hasUnreadWhileScrolledUp());
        // Rows built taller than guessed push the end down, twice; each time it goes back.
        view->reportContentResized(8200, 500);
        view->reportBottomAnchor(8300, 500); // several reports before the next turn: one jump
        clock->advance(0);
        QCOMPARE(scroll.size(), 4);
        view->reportBottomAnchor(500, 500); // landed
        view->reportContentResized(700, 500);
        clock->advance(0);
        QCOMPARE(scroll.size(), 5);
        QVERIFY(view->isUserNearBottom());
        QVERIFY(!view->hasUnreadWhileScrolledUp());
        clock->advance(1);
        QCOMPARE(scroll.size(), 5);     // no follow-scroll was scheduled by the switch
        QVERIFY(!view->isHoldingEnd()); // a second in place: the opening is over
        view->feedShown();

        // The finger takes over: geometry decides again, and growth up there is unread.
        view->feedMovedByUser();
        QVERIFY(!view->isHoldingEnd());
        view->reportContentResized(2000, 500);
        QVERIFY(view->isUserNearBottom());
        view->reportBottomAnchor(2000, 500);
        QVERIFY(!view->isUserNearBottom());
        second << msg(200, "assistant", "new");
        setMessages(second);
        QVERIFY(view->hasUnreadWhileScrolledUp());
        clock->advance(1);
        QCOMPARE(scroll.size(), 6); // only the jump of the appearance
    }

    // What one geometry report does, holding the end or not.
    void heldEndReports_data() {
        QTest::addColumn<bool>("holding");
        QTest::addColumn<bool>("contentOnly");
        QTest::addColumn<double>("anchor");
        QTest::addColumn<bool>("near");
        QTest::addColumn<int>("jumps");
        QTest::newRow("free, scrolled away") << false << false << 591.0 << false << 0;
        QTest::newRow("free, near") << false << false << 590.0 << true << 0;
        QTest::newRow("free, content grew") << false << true << 900.0 << true << 0;
        // Resting a fraction of a pixel short of the end (the list rounded its place): put right.
        QTest::newRow("free, 0.4 below") << false << false << 500.4 << true << 1;
        QTest::newRow("free, a pixel and more below") << false << false << 501.5 << true << 0;
        // A row laid out a fraction shorter under a still view leaves it that fraction past the end.
        QTest::newRow("free, 0.2 past the end") << false << false << 499.8 << true << 1;
        QTest::newRow("free, content 0.2 past the end") << false << true << 499.8 << true << 1;
        QTest::newRow("free, content 0.4 below") << false << true << 500.4 << true << 1;
        QTest::newRow("free, content shorter than the view") << false << true << 300.0 << true << 0;
        QTest::newRow("held, moved away") << true << false << 591.0 << true << 1;
        QTest::newRow("held, one point below") << true << false << 501.5 << true << 1;
        // A rest a fraction of a pixel short of the end is not the end: the text would be drawn at that
        // fraction.
        QTest::newRow("held, 0.4 below") << true << false << 500.4 << true << 1;
        QTest::newRow("held, content 0.2 below") << true << true << 500.2 << true << 1;
        QTest::newRow("held, 0.2 past the end") << true << false << 499.8 << true << 1;
        QTest::newRow("held, in place") << true << false << 500.0 << true << 0;
        QTest::newRow("held, in place but for rounding") << true << false << 500.004 << true << 0;
        QTest::newRow("held, content grew") << true << true << 900.0 << true << 1;
        QTest::newRow("held, content shorter than the view") << true << true << 300.0 << true << 0;
        QTest::newRow("held, not laid out") << true << false << 0.0 << true << 0;
    }
    void heldEndReports() {
        QFETCH(bool, holding);
        QFETCH(bool, contentOnly);
        QFETCH(double, anchor);
        QFETCH(bool, near);
        QFETCH(int, jumps);
        setMessages({msg(1, "user", "hi")});
        view->feedShown();
        if (!holding)
            view->feedMovedByUser();
        QCOMPARE(view->isHoldingEnd(), holding);
        QSignalSpy scroll(view.get(), &ContentViewController::scrollToBottomRequested);
        if (contentOnly)
            view->reportContentResized(anchor, 500);
        else
            view->reportBottomAnchor(anchor, 500);
        clock->advance(0);
        QCOMPARE(view->isUserNearBottom(), near);
        QCOMPARE(scroll.size(), jumps);
        QVERIFY(!view->hasUnreadWhileScrolledUp());
    }

    // How long the end is held: until it has stayed in place for a second, never while the switched-to
    // list is on its way; new content ends an opening, and while at the end it is followed, the new
    // row's own layout included, until the end has stayed put for a second.
    void heldEndLasts() {
        setMessages({msg(1, "user", "hi")});
        view->feedShown();
        clock->advance(0.9);
        QVERIFY(view->isHoldingEnd());
        view->reportBottomAnchor(900, 500); // moved away: jumped back, the second starts again
        clock->advance(0.9);
        QVERIFY(view->isHoldingEnd());
        clock->advance(0.2);
        QVERIFY(!view->isHoldingEnd());

        store().setActiveCid(QStringLiteral("other"));
        clock->advance(5);
        QVERIFY(view->isHoldingEnd());
        setMessages({msg(7, "user", "there")});
        QVERIFY(view->isHoldingEnd());
        clock->advance(1.1);
        QVERIFY(!view->isHoldingEnd());

        view->feedShown();
        QSignalSpy scroll(view.get(), &ContentViewController::scrollToBottomRequested);
        setMessages({msg(7, "user", "there"), msg(8, "assistant", "Answer")});
        QVERIFY(view->isHoldingEnd());
        QVERIFY(view->isUserNearBottom());
        clock->advance(0.1);
        QCOMPARE(scroll.size(), 1);
        view->reportContentResized(900, 500); // the reply laid out taller once in view: followed down
        view->reportBottomAnchor(900, 500);
        QVERIFY(view->isUserNearBottom());
        clock->advance(0.1);
        QCOMPARE(scroll.size(), 2);
        clock->advance(1.1);
        QVERIFY(!view->isHoldingEnd());
        view->reportBottomAnchor(900, 500); // from here the geometry decides again
        QVERIFY(!view->isUserNearBottom());

        // Growth while scrolled up holds nothing.
        setMessages({msg(7, "user", "there"), msg(8, "assistant", "Answer"), msg(9, "assistant", "More")});
        QVERIFY(!view->isHoldingEnd());
        QVERIFY(view->hasUnreadWhileScrolledUp());
    }

    // A layout that keeps moving the end away is not fought for ever.
    void heldEndGivesUp() {
        setMessages({msg(1, "user", "hi")});
        view->feedShown();
        QSignalSpy scroll(view.get(), &ContentViewController::scrollToBottomRequested);
        for (int i = 0; i < ContentViewController::kMaxEndJumps + 5; ++i) {
            view->reportBottomAnchor(2000, 500);
            clock->advance(0);
        }
        QCOMPARE(scroll.size(), ContentViewController::kMaxEndJumps);
        QVERIFY(!view->isHoldingEnd());
        view->reportBottomAnchor(2000, 500);
        QVERIFY(!view->isUserNearBottom());
    }

    void copyFlash() {
        QSignalSpy clip(view.get(), &ContentViewController::copyToClipboardRequested);
        view->copyMessageText(1, QStringLiteral("<orlo>  </orlo>\n "));
        QCOMPARE(clip.size(), 0);
        QVERIFY(!view->copiedMessageId());
        QCOMPARE(haptics->count(OrloHaptics::Impact::Light), 0);

        view->copyMessageText(1, QStringLiteral(" first "));
        QCOMPARE(clip.last().first().toString(), QStringLiteral("first"));
        clock->advance(1.0);
        view->copyMessageText(2, QStringLiteral("second"));
        QCOMPARE(*view->copiedMessageId(), 2);
        clock->advance(1.0); // the first copy's timer would have fired here
        QCOMPARE(*view->copiedMessageId(), 2);
        clock->advance(0.7);
        QVERIFY(!view->copiedMessageId());

        view->copyMessageText(3, QStringLiteral("same"));
        clock->advance(1.0);
        view->copyMessageText(3, QStringLiteral("same")); // re-arms the full 1.6 s
        clock->advance(1.0);
        QCOMPARE(*view->copiedMessageId(), 3);
        clock->advance(0.7);
        QVERIFY(!view->copiedMessageId());
    }

    // The controller going away mid-copy (the window closing) stops the copy: nothing is left where it
    // was going, nothing is said, and no worker runs on.
    void controllerGoneMidCopy() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SlowPipe slow(dir.filePath(QStringLiteral("slow.bin")));
        QVERIFY(slow.isValid());
        slow.feed(qint64(64) << 20);
        QVERIFY(view->saveFileCopy(QUrl::fromLocalFile(slow.path),
                                   QUrl::fromLocalFile(dir.filePath(QStringLiteral("out.bin")))));
        QVERIFY(view->fileCopyActive());
        QCOMPARE(view->fileCopyProgress(), -1.0);
        // One copy at a time.
        QVERIFY(!view->saveFileCopy(QUrl::fromLocalFile(slow.path),
                                    QUrl::fromLocalFile(dir.filePath(QStringLiteral("other.bin")))));
        store().setToastMessage(std::nullopt);
        QTRY_VERIFY(slow.fed.load() > 256 * 1024);
        view.reset();
        QTRY_VERIFY(slow.finished.load());
        QTRY_COMPARE(OrloFileCopyTask::runningWorkers(), 0);
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("slow.bin")});
        QCOMPARE(store().toastText(), QString());
    }

    void derivedTexts() {
        QCOMPARE(ContentViewController::liveStatusText(QStringLiteral("  <orlo>x</orlo> \n"),
                                                       QStringLiteral("en")),
                 QStringLiteral("x"));
        QCOMPARE(ContentViewController::liveStatusText(QStringLiteral(" \U0001F680 "), QStringLiteral("en")),
                 QStringLiteral("Processing..."));
        QCOMPARE(ContentViewController::preferredColorSchemeOverride(QStringLiteral("  DARK \n")),
                 QStringLiteral("dark"));
        QCOMPARE(ContentViewController::preferredColorSchemeOverride(QStringLiteral("system")), QString());
    }
};

QTEST_MAIN(tst_ContentViewController)
#include "tst_ContentViewController.moc"
