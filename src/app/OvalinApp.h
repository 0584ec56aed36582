#pragma once

#include "app/OrloSceneLifecycle.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWindow>

#include <optional>

class OrloAppStore;
class OrloDeepLinkRouter;
class OrloGraphicsWarmUp;
class QQmlApplicationEngine;
class QQmlEngine;

// The program's entry: owns the one application store, shows the chat window,
// starts or reconnects the PC link as the window becomes active, and routes
// every link handed to the program (on its command line or by a later launch)
// to the link handler.
class OvalinApp : public QObject {
    Q_OBJECT
public:
    // Without a store, the store is made here (settings over the standard
    // defaults) and kept for the life of the process; tests pass their own.
    explicit OvalinApp(OrloAppStore *store = nullptr, QObject *parent = nullptr);
    ~OvalinApp() override;

    OrloAppStore *store() const { return m_store; }
    OrloDeepLinkRouter *router() const { return m_router; }
    const OrloSceneLifecycle &lifecycle() const { return m_lifecycle; }

    // The app's URL handler.
    void handleIncomingUrl(const QString &link);
    // Links handed over by a later launch: each is routed, and the window comes
    // forward.
    void receiveHandOver(const QStringList &links);
    // A request to open for voice (the open-voice action, from this launch or a later one): the window
    // comes forward and openVoiceFromSiri() is emitted once.
    void receiveOpenVoice();

    // One change of the scene phase (fed by the window and the application state;
    // public for tests).
    void setScenePhase(OrloScenePhase phase);

    // Starts loading the window's QML types on the engine's loader thread, so that they load while
    // the store is made; loadWindow() on the same engine then finds them loaded, or waits for the rest.
    static void preloadWindow(QQmlEngine &engine);
    // Loads the chat window with the store as its "store" property and follows
    // its life cycle. With `graphics`, the window is made once its warm-up has finished and chosen the
    // renderer.
    bool loadWindow(QQmlApplicationEngine &engine, OrloGraphicsWarmUp *graphics = nullptr);
    // Follows a window's visibility and the application state; the window is
    // raised on a hand-over.
    void attachWindow(QWindow *window);
    QWindow *window() const { return m_window; }

    // The links among the program's arguments (the positional ones). Prints help or the version and
    // exits when asked to. Nothing, after a usage error on standard error, when an argument is an
    // unknown option or neither a pairing link nor an "ovalin:" link (the caller exits with 2).
    static std::optional<QStringList> linksFromArguments(const QStringList &arguments);
    // True when the first argument asks to open for voice ("open-voice"); it is then taken out of the
    // arguments.
    static bool takeOpenVoiceCommand(QStringList &arguments);

    // The program's name, maker and version, on which its settings file depends; set before any
    // settings are read, by the window program and by the actions that run without it.
    static void applyProgramIdentity();

    // The whole program: single instance, window, event loop. main() only calls
    // this.
    static int runMain(int argc, char *argv[]);

Q_SIGNALS:
    // What a change of the scene phase made the store do (for tests and
    // diagnostics).
    void sceneActionTaken(OrloSceneLifecycle::Action action);
    // The user asked, from outside the window, to open the program for voice. Nothing starts voice input
    // by itself on it.
    void openVoiceFromSiri();

private:
    void updatePhaseFromPlatform();
    void bringWindowForward();
    // Starts the link once the window's first frame is on screen (at once for a window that draws no
    // frames of its own).
    void startLinkAfterFirstFrame();

    OrloAppStore *m_store = nullptr;
    OrloDeepLinkRouter *m_router = nullptr;
    OrloSceneLifecycle m_lifecycle;
    QPointer<QWindow> m_window;
    bool m_windowShownOnce = false;
};
