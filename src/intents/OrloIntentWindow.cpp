/*
 * Runs the dialog form of an action from argument check to exit status, and keeps the phase that
 * the view draws. The runner builds settings, keychain, bridge and state in that order, loads the
 * view on top, and lets the event loop drive the rest. A request enters through start() or
 * submit(), and both lead to perform(), which moves the phase from Asking to Sending and then to
 * Answered, or back to Asking after a blank question. The phase is also the guard against a second
 * request while one is on its way.
 */
#include "intents/OrloIntentWindow.h"

#include "app/OrloAppIcon.h"
#include "app/OrloGraphicsWarmUp.h"
#include "app/OvalinIdentity.h"
#include "intents/AskOvalinIntent.h"
#include "intents/OrloSiriBridge.h"
#include "intents/WakePcSiriIntent.h"
#include "platform/OrloKeychainSecureStore.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "ui/OrloQuickSetup.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler g_previousHandler = nullptr;

// A display that is set but cannot be reached makes Qt end the process with a fatal message while the
// window application is made: a plain error and the usage exit status instead.
void noDisplayHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    // The process ends here because Qt aborts once a handler returns from a fatal message. _Exit
    // skips destructors and exit handlers, which could touch the half-made application.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "ovalin: --dialog cannot open a window: the display cannot be reached\n");
        std::fflush(stderr);
        std::_Exit(OrloIntentCommand::kExitUsage);
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

} // namespace

int OrloIntentWindow::runProgram(int argc, char **argv) {
    const std::optional<OrloIntentCommand::Kind> kind = OrloIntentCommand::kindOf(argc, argv);
    if (!kind) {
        return OrloIntentCommand::kExitUsage;
    }
    if (!OrloIntentCommand::canShowWindow()) {
        std::fprintf(stderr, "ovalin: --dialog needs a display (DISPLAY or WAYLAND_DISPLAY is not set)\n");
        return OrloIntentCommand::kExitUsage;
    }
    // The handler covers only the construction of the application; later fatal messages keep their
    // normal treatment.
    g_previousHandler = qInstallMessageHandler(noDisplayHandler);
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    OvalinIdentity::apply();
    QGuiApplication::setDesktopFileName(QStringLiteral("ovalin"));
    const std::optional<OrloIntentCommand::Arguments> args =
        OrloIntentCommand::parseArguments(*kind, QCoreApplication::arguments());
    if (!args) {
        return OrloIntentCommand::kExitUsage;
    }
    // The same renderer as the main window, learned the same way while the settings and the keychain
    // are read.
    OrloGraphicsWarmUp graphicsWarmUp;

    QSettings settings;
    OrloKeychainSecureStore secure;
    const OrloSiriBridge bridge(&settings, &secure);
    // Declaration order matters: locals are destroyed in reverse, so the engine and its views go
    // before this state, and this state before the bridge, keychain and settings it reads through.
    OrloIntentWindow intent(args->kind, &bridge, args->prompt);
    // A stored " Dark " becomes "dark"; a missing or unknown value becomes "system". It is set
    // before the view loads because the property is CONSTANT and sends no change signal.
    const QString theme = settings.value(QLatin1String(OrloPrefs::kUiTheme)).toString().trimmed().toLower();
    intent.setTheme(
        theme == QLatin1String("light") || theme == QLatin1String("dark") ? theme : QStringLiteral("system"));
    QObject::connect(&intent, &OrloIntentWindow::finished, &intent,
                     [](const OrloIntentResult &result) { OrloIntentCommand::printDialog(result.dialog); });

    graphicsWarmUp.finish();
    OrloQuickSetup::apply();
    QQmlApplicationEngine engine;
    // Qt 6.4 does not search the module's resource root by default; the window's views live there.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("intent"), QVariant::fromValue<QObject *>(&intent)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Ovalin/IntentWindow.qml")));
    if (engine.rootObjects().isEmpty()) {
        return OrloIntentCommand::kExitUsage;
    }
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    OrloAppIcon::applyAfterFirstFrame(window);
    // Queued so that the request begins inside the running event loop, after the view has been
    // loaded.
    QTimer::singleShot(0, &intent, [&intent] { intent.start(); });

    // Test hook for the screenshot gallery: grab the window once it has rendered, then quit.
    const QString shot = qEnvironmentVariable("OVALIN_SCREENSHOT_PATH");
    if (!shot.isEmpty()) {
        QTimer::singleShot(1500, window, [window, shot] {
            QCoreApplication::exit(window && window->grabWindow().save(shot) ? 0 : 2);
        });
        return QGuiApplication::exec();
    }
    QGuiApplication::exec();
    // Closing the window before an answer arrives gives kExitFailed, since success needs the
    // Answered phase.
    return intent.exitCode();
}

OrloIntentWindow::OrloIntentWindow(OrloIntentCommand::Kind kind, const OrloSiriBridge *bridge,
                                   std::optional<QString> prompt, QObject *parent)
    : QObject(parent), m_kind(kind), m_bridge(bridge), m_prompt(std::move(prompt)),
      m_lang(bridge ? bridge->language() : OrloI18n::resolveEffectiveLang()) {}

OrloIntentWindow::~OrloIntentWindow() = default;

// The choice is resolved before the comparison, so a setting that leads to the language already in
// use emits nothing. An answer already held keeps its wording.
void OrloIntentWindow::setLang(const QString &lang) {
    const QString concrete = OrloI18n::resolveEffectiveLang(lang);
    if (concrete == m_lang) {
        return;
    }
    m_lang = concrete;
    Q_EMIT langChanged();
}

QString OrloIntentWindow::title() const {
    return m_kind == OrloIntentCommand::Kind::Ask ? AskOvalinIntent::title(m_lang)
                                                  : WakePcSiriIntent::title(m_lang);
}

QString OrloIntentWindow::question() const {
    return m_kind == OrloIntentCommand::Kind::Ask ? AskOvalinIntent::promptRequestDialog(m_lang) : QString();
}

QString OrloIntentWindow::fieldLabel() const {
    return AskOvalinIntent::promptTitle(m_lang);
}

QString OrloIntentWindow::sendText() const {
    return OrloI18n::t(QStringLiteral("Send"), m_lang);
}

QString OrloIntentWindow::cancelText() const {
    return OrloI18n::t(QStringLiteral("Cancel"), m_lang);
}

QString OrloIntentWindow::closeText() const {
    return OrloI18n::t(QStringLiteral("Close"), m_lang);
}

QString OrloIntentWindow::busyText() const {
    return OrloI18n::t(QStringLiteral("Sending..."), m_lang);
}

int OrloIntentWindow::exitCode() const {
    return succeeded() ? OrloIntentCommand::kExitOk : OrloIntentCommand::kExitFailed;
}

void OrloIntentWindow::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    // A prompt that is present but empty counts as given: it goes to perform(), which shows the
    // hint. Without a prompt the phase stays Asking until submit().
    if (m_kind == OrloIntentCommand::Kind::Wake || m_prompt) {
        perform(m_prompt.value_or(QString()));
    }
}

void OrloIntentWindow::submit(const QString &prompt) {
    if (m_phase != Phase::Asking || m_kind != OrloIntentCommand::Kind::Ask) {
        return;
    }
    // Marked as started so that a later start() cannot send the command-line question as well.
    m_started = true;
    perform(prompt);
}

void OrloIntentWindow::setPhase(Phase phase) {
    if (m_phase == phase) {
        return;
    }
    m_phase = phase;
    Q_EMIT phaseChanged();
}

// The prompt is taken by value because the coroutine outlives the caller's string. Callers drop
// the returned task; it runs on by itself.
QCoro::Task<> OrloIntentWindow::perform(QString prompt) {
    QPointer<OrloIntentWindow> self(this);
    if (!m_bridge) {
        co_return;
    }
    setPhase(Phase::Sending);
    OrloIntentResult result;
    const bool blankQuestion = m_kind == OrloIntentCommand::Kind::Ask && prompt.trimmed().isEmpty();
    if (m_kind == OrloIntentCommand::Kind::Ask) {
        // The intent is a named local so that it lives in the coroutine frame for as long as its
        // own perform() is suspended.
        const AskOvalinIntent intent{prompt};
        result = co_await intent.perform(*m_bridge);
    } else {
        const WakePcSiriIntent intent;
        result = co_await intent.perform(*m_bridge);
    }
    // The object may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self) {
        co_return;
    }
    // Stored before the phase changes, so a view reacting to the Answered phase already finds the
    // text. For "  hi " the question shown is "hi".
    m_result = result;
    m_asked = blankQuestion || m_kind != OrloIntentCommand::Kind::Ask ? QString() : prompt.trimmed();
    Q_EMIT answerChanged();
    if (blankQuestion) {
        setPhase(Phase::Asking); // the hint shows and the question is asked again
        co_return;
    }
    setPhase(Phase::Answered);
    Q_EMIT finished(m_result);
}
