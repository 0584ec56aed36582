// The app entry over a real store and a fake PC: start once, reconnect after a background, links handed
// over by a later launch, and the pairing question in the window.
#include "app/OvalinApp.h"

#include "../store/account/AccountTestEnv.h"
#include "app/OrloDeepLinkRouter.h"
#include "app/OrloGraphicsWarmUp.h"
#include "app/OrloWindowFit.h"
#include "FakePc.h"
#include "QmlErrorGuard.h"
#include "records/OrloConversation.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "ui/OrloQuickSetup.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>

using Action = OrloSceneLifecycle::Action;
Q_DECLARE_METATYPE(OrloSceneLifecycle::Action)

class tst_OvalinApp : public QObject {
    Q_OBJECT
    AccountSettingsScope *scope = nullptr;
    std::unique_ptr<OrloStoreTestEnv> env;
    std::unique_ptr<FakePc> pc;

    OrloAppStore &store() { return *env->store; }
    QString pairLink(const QString &name) const {
        return QStringLiteral("ovalin://pair?name=") + QString::fromLatin1(QUrl::toPercentEncoding(name)) +
               QStringLiteral("&lan=127.0.0.1:") + QString::number(pc->port()) +
               QStringLiteral("&tok=tok-link&pc_id=pc-link");
    }
    static QObject *findIn(QQmlApplicationEngine &engine, const char *objectName) {
        for (QObject *root : engine.rootObjects()) {
            if (QObject *o = root->findChild<QObject *>(QLatin1String(objectName))) {
                return o;
            }
        }
        return nullptr;
    }

    // Items made by a Repeater are visual children only: walk the item tree.
    static QQuickItem *findItem(QQuickItem *item, const QString &objectName) {
        if (!item) {
            return nullptr;
        }
        if (item->objectName() == objectName) {
            return item;
        }
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findItem(child, objectName)) {
                return found;
            }
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        scope = new AccountSettingsScope;
        OrloQuickSetup::apply();
        QmlErrorGuard::install();
    }
    void cleanupTestCase() { delete scope; }

    void init() {
        AccountSettingsScope::clear();
        env = std::make_unique<OrloStoreTestEnv>();
        pc = std::make_unique<FakePc>();
        QVERIFY(pc->start());
        AccountSettingsScope::setCloudBase(pc->baseUrl());
        AccountSettingsScope::setAuthOrigin(pc->baseUrl());
        pc->setReply("GET", "/api/orlo/state", FakePc::Reply::json({{"ok", true}, {"status", "Ready"}}));
        pc->setReply("*", "/api/orlo/conversations",
                     FakePc::Reply::json({{"ok", true}, {"conversations", {}}}));
        pc->setReply("POST", "/api/devices/register", FakePc::Reply::json({{"ok", true}}));
    }
    void cleanup() {
        env.reset();
        pc.reset();
    }

    void startsOnceAndReconnectsAfterBackground() {
        env->pair(pc->baseUrl());
        env->make();
        OvalinApp app(env->store.get());
        QSignalSpy actions(&app, &OvalinApp::sceneActionTaken);

        app.setScenePhase(OrloScenePhase::Active);
        QVERIFY(store().isStarted);
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/state")));
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.at(0).at(0).value<Action>(), Action::Start);

        // A system overlay made the window inactive: no reconnect.
        app.setScenePhase(OrloScenePhase::Inactive);
        app.setScenePhase(OrloScenePhase::Active);
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.at(1).at(0).value<Action>(), Action::Start);
        QTest::qWait(150);
        QVERIFY(pc->requestsTo(QStringLiteral("/api/devices/register")).isEmpty());

        // Back from the background: one reconnect, which also registers the phone again.
        app.setScenePhase(OrloScenePhase::Background);
        QVERIFY(app.lifecycle().didEnterBackground());
        app.setScenePhase(OrloScenePhase::Active);
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(2).at(0).value<Action>(), Action::Reconnect);
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/devices/register")));
        QVERIFY(!app.lifecycle().didEnterBackground());
    }

    void unpairedStartRunsOnlyTheMonitor() {
        env->make();
        OvalinApp app(env->store.get());
        app.setScenePhase(OrloScenePhase::Active);
        QVERIFY(store().isStarted);
        QCOMPARE(env->monitor->startCount(), 1);
        QTest::qWait(100);
        QVERIFY(pc->requests().isEmpty());
    }

    void handOverRoutesEveryLink() {
        env->pair(pc->baseUrl());
        env->make();
        OvalinApp app(env->store.get());
        pc->setReply("POST", "/api/orlo/wake", FakePc::Reply::json({{"ok", true}}));
        app.receiveHandOver({QStringLiteral("ovalin://wake"), QStringLiteral("not a link")});
        QVERIFY(store().isStarted);
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/wake")));
        app.receiveHandOver({}); // only brings the window forward; no window here, nothing happens
    }

    void argumentsGiveTheLinks() {
        QCOMPARE(
            OvalinApp::linksFromArguments({QStringLiteral("ovalin"), QStringLiteral("ovalin://wake"),
                                           QStringLiteral(""), QStringLiteral("ovalin://voice")}),
            std::optional(QStringList{QStringLiteral("ovalin://wake"), QStringLiteral("ovalin://voice")}));
        QCOMPARE(OvalinApp::linksFromArguments({QStringLiteral("ovalin")}), std::optional(QStringList()));
        // Neither a link of this program nor an option: refused, not dropped.
        QVERIFY(!OvalinApp::linksFromArguments({QStringLiteral("ovalin"), QStringLiteral("frobnicate")}));
        // Two pairing links in one argument, on two lines: refused whole, also after a good link.
        const QString pairing = QStringLiteral("ovalin://pair?lan=127.0.0.1:9&tok=t1&pc_id=desk");
        QVERIFY(OvalinApp::linksFromArguments({QStringLiteral("ovalin"), pairing}));
        QVERIFY(!OvalinApp::linksFromArguments({QStringLiteral("ovalin"), QStringLiteral("ovalin://wake"),
                                                pairing + QStringLiteral("\n") + pairing}));
    }

    void openVoiceBringsTheWindowForwardAndIsAnnouncedOnce() {
        env->make();
        OvalinApp app(env->store.get());
        QQmlApplicationEngine engine;
        QVERIFY(app.loadWindow(engine));
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        app.window()->showMinimized();
        QSignalSpy voice(&app, &OvalinApp::openVoiceFromSiri);
        app.receiveOpenVoice();
        QCOMPARE(voice.size(), 1);
        QVERIFY(!(app.window()->windowStates() & Qt::WindowMinimized));
        QVERIFY(app.window()->isVisible());
        // A plain hand-over is no voice request.
        app.receiveHandOver({});
        QCOMPARE(voice.size(), 1);
    }

    void openVoiceIsTheFirstArgumentOnly() {
        QStringList args{QStringLiteral("ovalin"), QStringLiteral("open-voice")};
        QVERIFY(OvalinApp::takeOpenVoiceCommand(args));
        QCOMPARE(args, QStringList{QStringLiteral("ovalin")});
        args = {QStringLiteral("ovalin"), QStringLiteral("ovalin://wake"), QStringLiteral("open-voice")};
        QVERIFY(!OvalinApp::takeOpenVoiceCommand(args));
        QCOMPARE(args.size(), 3);
    }

    void windowTypesLoadAheadWithoutMakingAWindow() {
        env->make();
        OvalinApp app(env->store.get());
        QQmlApplicationEngine engine;
        const qsizetype windowsBefore = QGuiApplication::topLevelWindows().size();
        OvalinApp::preloadWindow(engine);
        auto *preload = engine.findChild<QQmlComponent *>();
        QVERIFY(preload);
        QTRY_VERIFY2(preload->isReady(), qPrintable(preload->errorString()));
        // Loaded, not made: no window and no root object until the window is asked for.
        QCOMPARE(QGuiApplication::topLevelWindows().size(), windowsBefore);
        QVERIFY(engine.rootObjects().isEmpty());
        QVERIFY(app.loadWindow(engine));
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QCOMPARE(engine.rootObjects().size(), 1);
        QCOMPARE(QGuiApplication::topLevelWindows().size(), windowsBefore + 1);
    }

    // The window is made only once the graphics warm-up has ended: the scene graph asks the platform
    // the same OpenGL questions as the worker, and Qt keeps those answers in unguarded flags.
    void theWindowWaitsForTheGraphicsWarmUp() {
        env->make();
        OvalinApp app(env->store.get());
        QQmlApplicationEngine engine;
        std::atomic_bool windowMade{false};
        std::atomic_bool workerSawAWindow{false};
        std::atomic_bool workerDone{false};
        bool workerDoneAtWindow = false;
        OrloRendererChoice::Facts facts;
        facts.platform = QGuiApplication::platformName();
        // Stands for a slow driver: it works until a window shows up, or for long enough that one made
        // without waiting would.
        OrloGraphicsWarmUp warmUp(facts, [&](OrloRendererChoice::Facts &) {
            QDeadlineTimer until(1500);
            while (!windowMade && !until.hasExpired()) {
                QThread::msleep(5);
            }
            workerSawAWindow = windowMade.load();
            workerDone = true;
        });
        QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &engine, [&](QObject *object) {
            if (qobject_cast<QWindow *>(object)) {
                workerDoneAtWindow = workerDone.load();
                windowMade = true;
            }
        });
        QVERIFY(app.loadWindow(engine, &warmUp));
        QVERIFY(windowMade);
        QVERIFY(warmUp.finished());
        QVERIFY2(workerDoneAtWindow, "the window was made while the warm-up still ran");
        QVERIFY(!workerSawAWindow);
    }

    void windowStartsTheLinkWhenShown() {
        env->pair(pc->baseUrl());
        env->make();
        OvalinApp app(env->store.get());
        QQmlApplicationEngine engine;
        QVERIFY(app.loadWindow(engine));
        QVERIFY(app.window());
        // Not before the window has drawn its first frame: what starting loads must not hold it up. (An
        // application already active, from an earlier window of this process, starts it at once.)
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            QVERIFY(!store().isStarted);
        auto *quick = qobject_cast<QQuickWindow *>(app.window());
        QVERIFY(quick);
        QSignalSpy frames(quick, &QQuickWindow::frameSwapped);
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QTRY_VERIFY(store().isStarted);
        QVERIFY(frames.size() >= 1);
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/state")));
    }

    // The whole window, as the program loads it, says nothing while it comes up and lays out: no
    // binding loop, no undefined value, paired or not.
    void windowLoadsWithoutWarnings_data() {
        QTest::addColumn<bool>("paired");
        QTest::newRow("unpaired") << false;
        QTest::newRow("paired") << true;
    }
    void windowLoadsWithoutWarnings() {
        QFETCH(bool, paired);
        if (paired)
            env->pair(pc->baseUrl());
        env->make();
        OvalinApp app(env->store.get());
        QQmlApplicationEngine engine;
        QStringList warnings;
        connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError> &list) {
            for (const QQmlError &w : list)
                warnings << w.toString();
        });
        QVERIFY(app.loadWindow(engine));
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        if (paired)
            QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/state")));
        // A resize lays everything out again, as a user dragging the window's edge does.
        app.window()->resize(520, 900);
        QTest::qWait(300);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void pairingQuestionInTheWindow_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("pair") << true;
        QTest::newRow("cancel") << false;
    }
    void pairingQuestionInTheWindow() {
        QFETCH(bool, confirm);
        env->make();
        OvalinApp app(env->store.get());
        QQmlApplicationEngine engine;
        QVERIFY(app.loadWindow(engine));
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));

        // Nothing of the question is built before a link asks it.
        QVERIFY(!findIn(engine, "pairingConfirmDialog"));

        app.handleIncomingUrl(pairLink(QStringLiteral("Desk <b>PC</b>")));
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = findIn(engine, "pairingConfirmDialog")) && dialog->property("opened").toBool());
        QObject *name = findIn(engine, "pairingPcName");
        QVERIFY(name);
        QCOMPARE(name->property("text").toString(), QStringLiteral("Desk <b>PC</b>"));
        QCOMPARE(name->property("textFormat").toInt(), int(Qt::PlainText));
        QQuickItem *address =
            findItem(dialog->property("contentItem").value<QQuickItem *>(), QStringLiteral("pairingAddress"));
        QVERIFY(address);
        QCOMPARE(address->property("text").toString(), pc->baseUrl());
        QVERIFY(!env->prefs->isPaired());
        QTest::qWait(100);
        QVERIFY(pc->requests().isEmpty());

        auto *button = qobject_cast<QQuickItem *>(
            findIn(engine, confirm ? "pairingConfirmButton" : "pairingCancelButton"));
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible() && button->width() > 0);
        QTest::mouseClick(app.window(), Qt::LeftButton, Qt::NoModifier,
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QTRY_VERIFY(!dialog->property("opened").toBool());
        QVERIFY(store().pendingPairingMap().isEmpty());
        if (confirm) {
            QVERIFY(env->prefs->isPaired());
            QCOMPARE(env->prefs->lanUrl(), pc->baseUrl());
            QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/state")));
            QTRY_VERIFY(store().connected());
        } else {
            QVERIFY(!env->prefs->isPaired());
            QTest::qWait(100);
            QVERIFY(pc->requests().isEmpty());
        }
    }

    // A keyring that cannot keep the secrets is said in the window, in the user's language, until it
    // works again.
    void keyringTroubleIsShownInTheWindow() {
        env->make();
        OvalinApp app(env->store.get());
        QQmlApplicationEngine engine;
        QVERIFY(app.loadWindow(engine));
        QObject *notice = findIn(engine, "secureStoreNotice");
        QVERIFY(notice);
        QCOMPARE(notice->property("text").toString(), QString());
        QVERIFY(!notice->property("visible").toBool());

        env->secure->setFailWrites(true);
        env->pair(pc->baseUrl());
        QTRY_COMPARE(notice->property("text").toString(),
                     OrloI18n::t(QStringLiteral("secure_store_unavailable"), QStringLiteral("en")));
        QVERIFY(notice->property("visible").toBool());
        QCOMPARE(notice->property("textFormat").toInt(), int(Qt::PlainText));
        env->prefs->setLangOverride(QStringLiteral("de"));
        QTRY_COMPARE(notice->property("text").toString(),
                     OrloI18n::t(QStringLiteral("secure_store_unavailable"), QStringLiteral("de")));

        env->secure->setFailWrites(false);
        env->prefs->retrySecureStore();
        QTRY_COMPARE(notice->property("text").toString(), QString());
        QVERIFY(!env->prefs->secureStoreError());
    }

    // A locked keyring is not an empty one. The window keeps the pairing it cannot read yet: it says the
    // keyring is locked (not that the pairing will be lost), invites no new pairing, shows no title of a
    // conversation it cannot open, and asks for one unlock at a time: once at the start, then from the
    // notice's button. A dismissed prompt leaves it locked; an unlock, by the prompt or by anything else,
    // reads the pairing again and the window carries on with it.
    void lockedKeyringKeepsThePairing_data() {
        QTest::addColumn<bool>("byOwnPrompt");
        QTest::newRow("unlocked by the window's prompt") << true;
        QTest::newRow("unlocked elsewhere") << false;
    }
    void lockedKeyringKeepsThePairing() {
        QFETCH(bool, byOwnPrompt);
        // A paired phone with a conversation open, as the last run left it; then the keyring locks.
        env->pair(pc->baseUrl());
        env->prefs->setSelectedCid(QStringLiteral("c-old"));
        OrloConversation old;
        old.cid = QStringLiteral("c-old");
        old.title = QStringLiteral("Trip plans");
        env->prefs->saveCachedConversations({old});
        QVERIFY(env->prefs->flushSecureStore());
        delete env->prefs;
        env->secure->setLockedReads(true);
        const int writesBefore = env->secure->writeCount();
        env->prefs = new OrloPrefs(env->settings.get(), env->secure.get());
        QVERIFY(env->prefs->secureStoreLocked());
        env->make();
        OvalinApp app(env->store.get());
        QQmlApplicationEngine engine;
        QVERIFY(app.loadWindow(engine));
        app.setScenePhase(OrloScenePhase::Active);

        const QString lockedText = OrloI18n::t(QStringLiteral("secure_store_locked"), QStringLiteral("en"));
        auto *notice = findIn(engine, "secureStoreNotice");
        auto *unlock = qobject_cast<QQuickItem *>(findIn(engine, "secureStoreUnlockButton"));
        auto *title = findIn(engine, "headerTitle");
        auto *conversation = qobject_cast<QQuickItem *>(findIn(engine, "conversationLoader"));
        QVERIFY(notice && unlock && title && conversation);
        QTRY_COMPARE(notice->property("text").toString(), lockedText);
        QVERIFY(notice->property("visible").toBool());
        QVERIFY(unlock->isVisible());
        // No invitation to pair, and no title of the conversation it cannot show.
        QVERIFY(!findItem(conversation, QStringLiteral("heroEmptyState")));
        QVERIFY(!findItem(conversation, QStringLiteral("heroHeadline")));
        QCOMPARE(title->property("text").toString(), OrloAppStore::defaultSessionTitle(QStringLiteral("en")));
        // One prompt at the start; the button waits while it is open.
        QCOMPARE(env->secure->unlockRequestCount(), 1);
        QTRY_VERIFY(!unlock->isEnabled());
        QTest::mouseClick(app.window(), Qt::LeftButton, Qt::NoModifier,
                          unlock->mapToScene(QPointF(unlock->width() / 2, unlock->height() / 2)).toPoint());
        QCOMPARE(env->secure->unlockRequestCount(), 1);

        // The prompt is dismissed: still locked, the pairing still kept, nothing written over it.
        env->secure->answerUnlock(false);
        QTRY_VERIFY(unlock->isEnabled());
        QCOMPARE(notice->property("text").toString(), lockedText);
        QVERIFY(env->prefs->secureStoreLocked());
        QCOMPARE(env->secure->item(QLatin1String(OrloPrefs::kAuthToken)), QStringLiteral("tok-1"));
        QCOMPARE(env->secure->writeCount(), writesBefore);
        QVERIFY(pc->requests().isEmpty());

        // The user asks again from the notice.
        QTest::mouseClick(app.window(), Qt::LeftButton, Qt::NoModifier,
                          unlock->mapToScene(QPointF(unlock->width() / 2, unlock->height() / 2)).toPoint());
        QCOMPARE(env->secure->unlockRequestCount(), 2);
        if (byOwnPrompt) {
            env->secure->answerUnlock(true);
        } else {
            env->secure->unlockElsewhere();
        }
        QTRY_COMPARE(notice->property("text").toString(), QString());
        QVERIFY(!unlock->isVisible());
        QCOMPARE(env->prefs->authToken(), QStringLiteral("tok-1"));
        QVERIFY(env->prefs->isPaired());
        QTRY_COMPARE(title->property("text").toString(), QStringLiteral("Trip plans"));
        QTRY_VERIFY(findItem(conversation, QStringLiteral("heroEmptyState")));
        QVERIFY(findItem(conversation, QStringLiteral("heroEmptyState"))->property("paired").toBool());
        QVERIFY(pc->waitForRequest(QStringLiteral("/api/orlo/state")));
        QCOMPARE(env->secure->writeCount(), writesBefore);
    }

    // The window opens inside its screen's free area with room for its frame (the headless screen is
    // 800x600, shorter than the phone's 932), no narrower than its narrowest layout where the screen is
    // wide enough, and carries the program's icon.
    void windowFitsItsScreenAndCarriesTheIcon() {
        env->make();
        OvalinApp app(env->store.get());
        QQmlApplicationEngine engine;
        QSize firstShownAt;
        connect(&engine, &QQmlApplicationEngine::objectCreated, this, [&](QObject *root) {
            if (auto *window = qobject_cast<QWindow *>(root)) {
                connect(window, &QWindow::visibleChanged, this, [&firstShownAt, window](bool shown) {
                    if (shown && firstShownAt.isEmpty())
                        firstShownAt = window->size();
                });
            }
        });
        QVERIFY(app.loadWindow(engine));
        QWindow *window = app.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect free = window->screen()->availableGeometry();
        const QSize frame = OrloWindowFit::kFrameAllowance;
        const QString seen = QStringLiteral("%1x%2 on %3x%4")
                                 .arg(window->width())
                                 .arg(window->height())
                                 .arg(free.width())
                                 .arg(free.height());
        QVERIFY2(window->height() + frame.height() <= free.height(), qPrintable(seen));
        QVERIFY2(window->width() + frame.width() <= free.width(), qPrintable(seen));
        QVERIFY2(window->width() >= std::min(360, free.width() - frame.width()), qPrintable(seen));
        QVERIFY(window->minimumHeight() <= window->height() && window->minimumWidth() <= window->width());
        // Sized before it first showed, not moved about on screen afterwards.
        QCOMPARE(firstShownAt, window->size());
        // The icon follows the first frame.
        QTRY_VERIFY(!window->icon().isNull());
        QVERIFY(!window->icon().pixmap(QSize(48, 48)).isNull());
    }

    void escapeDeclinesThePairing() {
        env->make();
        OvalinApp app(env->store.get());
        QQmlApplicationEngine engine;
        QVERIFY(app.loadWindow(engine));
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        app.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(app.window()));
        app.handleIncomingUrl(pairLink(QStringLiteral("Desk")));
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = findIn(engine, "pairingConfirmDialog")) && dialog->property("opened").toBool());
        QTest::keyClick(app.window(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("opened").toBool());
        QVERIFY(store().pendingPairingMap().isEmpty());
        QVERIFY(!env->prefs->isPaired());
    }

    // Closing the window while a file uploads quits the program as a user does: the PC is told to abort
    // the upload (the quit does not wait long for its answer), the staged copy is deleted, and the next
    // start says once that the file was not sent.
    void quitDuringAnUploadAbortsItAndTellsTheNextStart() {
        OrloStoreTimings timings = fastTimings();
        timings.toastMs = 60000; // long enough to be read here
        env->pair(pc->baseUrl());
        env->make(timings);
        QTemporaryDir files;
        const QString source = files.filePath(QStringLiteral("site-survey.pdf"));
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5 * 196608, 's'));
        }
        pc->setReply("POST", "/api/orlo/file/init",
                     FakePc::Reply::json({{"ok", true}, {"upload_id", "up-quit"}}));
        // A slow PC: the chunks in flight get no answer yet, nor does the abort.
        FakePc::Reply held = FakePc::Reply::json({{"ok", true}});
        held.hold = true;
        pc->setReply("POST", "/api/orlo/file/chunk", held);
        pc->setReply("POST", "/api/orlo/file/abort", held);
        QString copy;
        {
            OvalinApp app(env->store.get());
            QQmlApplicationEngine engine;
            QVERIFY(app.loadWindow(engine));
            QVERIFY(QTest::qWaitForWindowExposed(app.window()));
            QTRY_VERIFY(store().isStarted);
            store().stagePendingFile(QUrl::fromLocalFile(source));
            QVERIFY(store().pendingFile());
            copy = store().pendingFile()->localUrl.toLocalFile();
            QVERIFY(QFile::exists(copy));
            QVERIFY(store().sendText(QStringLiteral("the survey")));
            QVERIFY(pc->waitForRequestCount(QStringLiteral("/api/orlo/file/chunk"), 3));
            QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/file/abort")).isEmpty());

            // The window closes and the program's event loop ends, as when the user closes it.
            QTimer hang;
            hang.setSingleShot(true);
            connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(99); });
            hang.start(60000);
            QTimer::singleShot(0, app.window(), &QWindow::close);
            QCOMPARE(QGuiApplication::exec(), 0);
        }
        const QList<FakePc::Request> aborts = pc->requestsTo(QStringLiteral("/api/orlo/file/abort"));
        QCOMPARE(aborts.size(), 1);
        QCOMPARE(aborts.first().json().value(QStringLiteral("upload_id")).toString(),
                 QStringLiteral("up-quit"));
        // Its answer never came, and the quit did not wait for it: three chunks and the abort are held.
        QCOMPARE(pc->heldCount(), 4);
        QVERIFY(pc->requestsTo(QStringLiteral("/api/orlo/file/complete")).isEmpty());
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(source));

        // The next start, over the same settings, tells the user once.
        env->store.reset();
        env->prefs = new OrloPrefs(env->settings.get(), env->secure.get());
        env->make(timings);
        const QString notice = OrloI18n::tf(QStringLiteral("upload_stopped_at_quit_fmt"),
                                            QStringLiteral("en"), QStringLiteral("site-survey.pdf"));
        QVERIFY(notice.contains(QStringLiteral("site-survey.pdf")));
        {
            OvalinApp app(env->store.get());
            QQmlApplicationEngine engine;
            QVERIFY(app.loadWindow(engine));
            QVERIFY(QTest::qWaitForWindowExposed(app.window()));
            QTRY_VERIFY(store().isStarted);
            QCOMPARE(store().toastText(), notice);
        }
        env->store.reset();
        env->prefs = new OrloPrefs(env->settings.get(), env->secure.get());
        env->make(timings);
        store().start();
        QVERIFY(store().toastText().isEmpty());
    }
};

QTEST_MAIN(tst_OvalinApp)
#include "tst_OvalinApp.moc"
