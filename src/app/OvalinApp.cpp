#include "app/OvalinApp.h"

#include "app/OrloAppIcon.h"
#include "app/OrloDeepLinkRouter.h"
#include "app/OrloFirstFrameProbe.h"
#include "app/OrloGraphicsWarmUp.h"
#include "app/OrloSingleInstance.h"
#include "app/OrloWindowFit.h"
#include "app/OvalinIdentity.h"
#include "intents/OpenOvalinVoiceIntent.h"
#include "intents/OrloIntentCommand.h"
#include "intents/OvalinShortcutsProvider.h"
#include "platform/OrloFontconfigSetup.h"
#include "platform/OrloNetworkInformationMonitor.h"
#include "platform/OrloPrivateTempDir.h"
#include "records/OrloI18n.h"
#include "store/conversation/OrloImageProvider.h"
#include "store/OrloAppStore.h"
#include "ui/kit/OrloFirstFrameWatcher.h"
#include "ui/OrloQuickSetup.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcOvalinApp, "ovalin.app", QtWarningMsg)
constexpr int kImageAllocationLimitMb = 256;
constexpr char kModuleImportPath[] = "qrc:/qt/qml";
constexpr char kWindowUrl[] = "qrc:/qt/qml/Ovalin/Main.qml";
// How long a quit waits, its window already closed, for the PC to answer the aborts of running uploads.
constexpr std::chrono::milliseconds kQuitAbortWait{1500};

// Owns a worker thread: waits for it to finish, then deletes it.
struct WaitForThread {
    void operator()(QThread *thread) const {
        thread->wait();
        delete thread;
    }
};
} // namespace

OvalinApp::OvalinApp(OrloAppStore *store, QObject *parent) : QObject(parent), m_store(store) {
    if (!m_store) {
        m_store = new OrloAppStore(nullptr, nullptr, this);
    }
    m_router = new OrloDeepLinkRouter(m_store, this);
    connect(m_router, &OrloDeepLinkRouter::pairingOffered, this, &OvalinApp::bringWindowForward);
    if (qGuiApp) { // absent in tests without a GUI application; they feed the phases by hand
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &OvalinApp::updatePhaseFromPlatform);
        // A quit tells the PC when it stops running work: an upload cut off in the middle is aborted.
        connect(qGuiApp, &QCoreApplication::aboutToQuit, this,
                [this] { m_store->stopUploadsForQuit(kQuitAbortWait); });
    }
}

OvalinApp::~OvalinApp() = default;

void OvalinApp::handleIncomingUrl(const QString &link) {
    m_router->handleIncomingUrl(link);
}

void OvalinApp::receiveHandOver(const QStringList &links) {
    bringWindowForward();
    for (const QString &link : links) {
        handleIncomingUrl(link);
    }
}

void OvalinApp::receiveOpenVoice() {
    bringWindowForward();
    qCDebug(lcOvalinApp) << "open voice requested";
    OpenOvalinVoiceIntent::perform(*this);
}

void OvalinApp::setScenePhase(OrloScenePhase phase) {
    const OrloSceneLifecycle::Action action = m_lifecycle.phaseChanged(phase);
    switch (action) {
    case OrloSceneLifecycle::Action::Start:
        m_store->start(); // does nothing after its first run
        break;
    case OrloSceneLifecycle::Action::Reconnect:
        m_store->reconnect(true);
        break;
    case OrloSceneLifecycle::Action::None:
        return;
    }
    Q_EMIT sceneActionTaken(action);
}

void OvalinApp::updatePhaseFromPlatform() {
    bool away = false;
    if (m_window) {
        const QWindow::Visibility v = m_window->visibility();
        if (v != QWindow::Hidden && !m_windowShownOnce) {
            m_windowShownOnce = true;
            // Showing the chat window starts the link, as the chat screen's first appearance does; this
            // also covers window managers that never give the new window the focus. start() runs once.
            startLinkAfterFirstFrame();
        }
        // A window that was never shown yet is not "in the background": it is still
        // starting.
        away = v == QWindow::Minimized || (v == QWindow::Hidden && m_windowShownOnce);
    }
    setScenePhase(OrloSceneLifecycle::phaseFor(QGuiApplication::applicationState(), away));
}

void OvalinApp::startLinkAfterFirstFrame() {
    // Shown is drawn: what starting loads (the network monitor's plugins, the socket's TLS library)
    // would otherwise hold up the first frame.
    auto *quick = qobject_cast<QQuickWindow *>(m_window.data());
    if (!quick) {
        m_store->start();
        return;
    }
    auto *watcher = new OrloFirstFrameWatcher(this);
    connect(watcher, &OrloFirstFrameWatcher::shownChanged, this, [this, watcher] {
        watcher->deleteLater();
        m_store->start();
    });
    watcher->setWindow(quick);
}

void OvalinApp::attachWindow(QWindow *window) {
    m_window = window;
    if (!window) {
        return;
    }
    connect(window, &QWindow::visibilityChanged, this, &OvalinApp::updatePhaseFromPlatform);
    updatePhaseFromPlatform();
}

void OvalinApp::preloadWindow(QQmlEngine &engine) {
    engine.addImportPath(QLatin1String(kModuleImportPath));
    // Kept by the engine, which drops it with itself; loadWindow() makes the window of its own.
    new QQmlComponent(&engine, QUrl(QLatin1String(kWindowUrl)), QQmlComponent::Asynchronous, &engine);
}

bool OvalinApp::loadWindow(QQmlApplicationEngine &engine, OrloGraphicsWarmUp *graphics) {
    if (graphics) {
        graphics->finish();
        OrloFirstFrameProbe::mark("graphics");
    }
    // Fetched and staged images reach the views through one provider ("image://orlo/<id>").
    OrloImageProvider::install(&engine, m_store);
    // Qt 6.4 does not look in the resource folder of the modules by itself (the views import Ovalin).
    engine.addImportPath(QLatin1String(kModuleImportPath));
    // Made hidden, so that it is fitted to the screen before it first shows.
    engine.setInitialProperties({{QStringLiteral("store"), QVariant::fromValue<QObject *>(m_store)},
                                 {QStringLiteral("visible"), false}});
    engine.load(QUrl(QLatin1String(kWindowUrl)));
    if (engine.rootObjects().isEmpty()) {
        return false;
    }
    auto *window = qobject_cast<QWindow *>(engine.rootObjects().constFirst());
    OrloAppIcon::applyAfterFirstFrame(qobject_cast<QQuickWindow *>(window));
    OrloWindowFit::applyFirstSize(window);
    if (window) {
        window->setProperty("visible", true);
    }
    attachWindow(window);
    return true;
}

void OvalinApp::bringWindowForward() {
    if (!m_window) {
        return;
    }
    if (m_window->windowStates() & Qt::WindowMinimized) {
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    }
    m_window->show();
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        m_window->raise(); // the headless platform has no stacking order and says so on every call
    }
    m_window->requestActivate();
}

static void describeArguments(QCommandLineParser &parser) {
    parser.setApplicationDescription(
        QStringLiteral("Ovalin, the phone client of Orlo\n\n"
                       "Actions (as the first argument):\n"
                       "  ask [PROMPT]  ask the assistant on the paired PC (see ovalin ask --help)\n"
                       "  wake          wake the paired PC's screen (see ovalin wake --help)\n"
                       "  open-voice    bring the window forward for voice"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("link"),
                                 QStringLiteral("An \"ovalin:\" link or pairing link to open."),
                                 QStringLiteral("[link...]"));
}

namespace {

// Why an argument is refused: nothing for a link this program opens. A mistyped action ("ak") or a link
// of another program would otherwise be dropped in silence. Neither is shown past its scheme or first
// word: what follows may hold a pairing's token, also in a link mistyped as "ovalin//pair?...".
std::optional<QString> refusalOf(const QString &arg) {
    if (OrloDeepLinkRouter::holdsControlCharacter(arg)) {
        // Two links joined by a line break, say: not one link, and never shown (both may hold tokens).
        return QStringLiteral("cannot open an argument holding a line break or another control character "
                              "(not shown: it may hold a token); give each link as an argument of its own");
    }
    if (OrloDeepLinkRouter::parse(arg).kind != OrloDeepLink::Kind::Ignored) {
        return std::nullopt;
    }
    const QUrl url(arg.trimmed(), QUrl::StrictMode);
    const bool isLink = url.isValid() && !url.scheme().isEmpty() && arg.contains(QLatin1Char(':'));
    const QString shown = OrloIntentCommand::shownArgument(isLink ? url.scheme() : arg);
    QString message;
    if (isLink) {
        message = shown.isEmpty() ? QStringLiteral("cannot open this link")
                                  : QStringLiteral("cannot open a \"%1:\" link").arg(shown);
        message += QStringLiteral("; only \"ovalin:\" links and pairing links");
    } else {
        message = shown.isEmpty()
                      ? QStringLiteral("unknown action or argument (not shown: it may hold a token)")
                      : QStringLiteral("unknown action or argument \"%1\"").arg(shown);
    }
    return message;
}

// Whether the arguments ask for something answered without a window (help, the version) or hold one
// that is refused. Prints nothing. Options of the GUI application such as -platform are not known here:
// arguments that only fail on those go on to the window, whose reading of them is the full one.
bool answeredBeforeWindow(const QStringList &arguments) {
    QCommandLineParser parser;
    describeArguments(parser);
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
        parser.isSet(QStringLiteral("version"))) {
        return true;
    }
    if (!parsed) {
        return false;
    }
    const QStringList positional = parser.positionalArguments();
    return std::any_of(positional.cbegin(), positional.cend(), [](const QString &arg) {
        return !arg.trimmed().isEmpty() && refusalOf(arg).has_value();
    });
}

// The arguments as the application object would give them, read before there is one.
QStringList argumentsOf(int argc, char *argv[]) {
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc && argv[i]; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

} // namespace

std::optional<QStringList> OvalinApp::linksFromArguments(const QStringList &arguments) {
    QCommandLineParser parser;
    describeArguments(parser);
    const QString who = QStringLiteral("ovalin");
    if (!parser.parse(arguments)) {
        OrloIntentCommand::printUsageError(parser, who, OrloIntentCommand::parserErrorText(parser));
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        parser.showHelp(0);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parser.showVersion();
    }
    QStringList links;
    for (const QString &arg : parser.positionalArguments()) {
        if (arg.trimmed().isEmpty()) {
            continue;
        }
        if (const std::optional<QString> why = refusalOf(arg)) {
            OrloIntentCommand::printUsageError(parser, who, *why);
            return std::nullopt;
        }
        links.append(arg);
    }
    return links;
}

bool OvalinApp::takeOpenVoiceCommand(QStringList &arguments) {
    if (arguments.size() < 2 || arguments.at(1) != QLatin1String("open-voice")) {
        return false;
    }
    arguments.removeAt(1);
    return true;
}

void OvalinApp::applyProgramIdentity() {
    OvalinIdentity::apply();
}

namespace {

QtMessageHandler g_previousMessageHandler = nullptr;

// Qt ends the process with a fatal message when no platform plugin starts (no display). While the GUI
// application is being made, that becomes a plain error and exit code 1 instead of an abort.
void windowlessStartHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "ovalin: cannot open a window: no usable display. Start it in a desktop "
                             "session (DISPLAY or WAYLAND_DISPLAY set), or see ovalin --help.\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (g_previousMessageHandler) {
        g_previousMessageHandler(type, context, message);
    }
}

} // namespace

int OvalinApp::runMain(int argc, char *argv[]) {
    // The start's steps are noted for the start benchmark (nothing happens unless its hook is armed).
    OrloFirstFrameProbe::mark("main");
    applyProgramIdentity();
    // Help and version are answered, and a bad argument refused, before any window system is touched,
    // so they need no display. Only then is a core application made to print them, and the program ends
    // with it: one made and dropped before the GUI application would take Qt's accessibility factories
    // with it (its clean-up empties their list, and Qt Quick adds its own only once, as it loads), and
    // nothing inside the window would reach a screen reader.
    QStringList early = argumentsOf(argc, argv);
    takeOpenVoiceCommand(early);
    if (answeredBeforeWindow(early)) {
        QCoreApplication arguments(argc, argv);
        QStringList given = QCoreApplication::arguments();
        takeOpenVoiceCommand(given);
        QCommandLineParser parser;
        describeArguments(parser);
        if (parser.parse(given)) {
            // Without options of the GUI application, a bad argument is told before any display is needed.
            if (!linksFromArguments(given)) {
                return OrloIntentCommand::kExitUsage;
            }
        } else if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
            parser.showHelp(0);
        } else if (parser.isSet(QStringLiteral("version"))) {
            parser.showVersion();
        }
    }
    // Set before the first text is laid out; without it the toolkit loads the system's configuration.
    OrloFontconfigSetup::apply();
    g_previousMessageHandler = qInstallMessageHandler(windowlessStartHandler);
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(g_previousMessageHandler);
    OrloFirstFrameProbe::mark("app");
    applyProgramIdentity();
    QGuiApplication::setDesktopFileName(QStringLiteral("ovalin"));

    QStringList arguments = QGuiApplication::arguments();
    const bool openVoice = takeOpenVoiceCommand(arguments);
    const std::optional<QStringList> given = linksFromArguments(arguments);
    if (!given) {
        return OrloIntentCommand::kExitUsage;
    }
    const QStringList &links = *given;
    if (openVoice && !links.isEmpty()) {
        std::fprintf(stderr, "ovalin: open-voice takes no links\n");
        return OrloIntentCommand::kExitUsage;
    }

    // What OpenGL is here is learned, and its driver loaded, on a worker while the single-instance claim,
    // the store and the window's QML go on; the window is made with the renderer chosen from it (the
    // software one where OpenGL would only be emulated). A later launch that only hands over waits for it
    // as it ends.
    OrloGraphicsWarmUp graphicsWarmUp;

    // One window per user: a later launch hands its links to the running program
    // and ends.
    OrloSingleInstance instance;
    // Generous wait: a copy that is itself still starting answers only once its event loop runs.
    switch (instance.claim(links, 10000, openVoice)) {
    case OrloSingleInstance::Role::Secondary:
        if (qEnvironmentVariableIsSet("OVALIN_SCREENSHOT_PATH")) {
            // A screenshot run that found another copy running must not look like a success.
            std::fprintf(stderr, "ovalin: handed over to the running instance; no screenshot taken\n");
            return 3;
        }
        return 0;
    case OrloSingleInstance::Role::Failed:
        std::fprintf(stderr,
                     "ovalin: another instance seems to be running but does not "
                     "answer (%s)\n",
                     qPrintable(instance.errorString()));
        return 1;
    case OrloSingleInstance::Role::Alone:
        std::fprintf(stderr, "ovalin: running without accepting links from later launches (%s)\n",
                     qPrintable(instance.errorString()));
        break;
    case OrloSingleInstance::Role::Primary:
    case OrloSingleInstance::Role::Undecided:
        break;
    }
    // What earlier runs left in the temporary folder and no running copy holds (this machine's or
    // another's, with a home on NFS), cleared on a worker.
    OrloPrivateTempDir::cleanStaleInBackground();
    OrloFirstFrameProbe::mark("claimed");

    // So does the table of texts, which the first view reads.
    const std::unique_ptr<QThread, WaitForThread> textsReader(QThread::create(&OrloI18n::preload));
    textsReader->setObjectName(QStringLiteral("OrloTextsReader"));
    textsReader->start();

    // Keeps the user's installed desktop entry pointing at this program, with its current actions.
    OvalinShortcutsProvider::updateAppShortcutParameters();

    // Qt's own limit, stated: a picture from the PC whose header claims more than 256 MB of pixels is
    // refused before anything is allocated for it.
    QImageReader::setAllocationLimit(kImageAllocationLimitMb);
    OrloNetworkInformationMonitor::registerAsDefault();
    OrloQuickSetup::apply();

    // A later launch may hand over while the app is still being made (reading the keychain runs the
    // event loop): what it handed is kept and handled once the window is up, never dropped.
    QStringList earlyLinks;
    bool earlyHandOver = false;
    bool earlyOpenVoice = false;
    const QMetaObject::Connection earlyLinksConnection =
        QObject::connect(&instance, &OrloSingleInstance::linksReceived, [&](const QStringList &handed) {
            earlyHandOver = true;
            earlyLinks += handed;
        });
    const QMetaObject::Connection earlyVoiceConnection = QObject::connect(
        &instance, &OrloSingleInstance::openVoiceReceived, [&earlyOpenVoice] { earlyOpenVoice = true; });

    // The window's QML types load on the engine's own thread while the store is made.
    auto engine = std::make_unique<QQmlApplicationEngine>();
    OvalinApp::preloadWindow(*engine);
    OvalinApp ovalin;
    // The window goes before the store it shows.
    const auto windowFirst = qScopeGuard([&engine] { engine.reset(); });
    OrloFirstFrameProbe::mark("store");
    QObject::disconnect(earlyLinksConnection);
    QObject::disconnect(earlyVoiceConnection);
    QObject::connect(&instance, &OrloSingleInstance::linksReceived, &ovalin, &OvalinApp::receiveHandOver);
    QObject::connect(&instance, &OrloSingleInstance::openVoiceReceived, &ovalin,
                     &OvalinApp::receiveOpenVoice);

    QObject::connect(
        engine.get(), &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    if (!ovalin.loadWindow(*engine, &graphicsWarmUp)) {
        return 1;
    }
    OrloFirstFrameProbe::mark("window");
    OrloFirstFrameProbe::install(qobject_cast<QQuickWindow *>(ovalin.window()));

    // Links given at launch, and those handed over while the app was being made, are handled once the
    // window and the event loop run.
    QTimer::singleShot(0, &ovalin, [&ovalin, links, openVoice, earlyLinks, earlyHandOver, earlyOpenVoice] {
        for (const QString &link : links) {
            ovalin.handleIncomingUrl(link);
        }
        if (openVoice) {
            ovalin.receiveOpenVoice();
        }
        if (earlyHandOver) {
            ovalin.receiveHandOver(earlyLinks);
        }
        if (earlyOpenVoice) {
            ovalin.receiveOpenVoice();
        }
    });

    // Test hook for the screenshot test: grab the window once it has rendered,
    // then quit.
    const QString shot = qEnvironmentVariable("OVALIN_SCREENSHOT_PATH");
    if (!shot.isEmpty()) {
        auto *window = qobject_cast<QQuickWindow *>(ovalin.window());
        QTimer::singleShot(1500, &app, [window, shot] {
            const bool ok = window && window->grabWindow().save(shot);
            QCoreApplication::exit(ok ? 0 : 2);
        });
    }
    return QGuiApplication::exec();
}
