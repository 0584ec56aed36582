#pragma once

#include <optional>

#include <QObject>
#include <Qt>

// The window's life cycle as the app entry sees it: active, inactive or in the background.
enum class OrloScenePhase { Active, Inactive, Background };

// Decides, for each change of the scene phase, whether the PC link is started once or reconnected.
// A return to the foreground after a background reconnects (the link may be stale); any other activation
// only asks for the one-time start, which does nothing after its first run.
class OrloSceneLifecycle {
public:
    enum class Action { None, Start, Reconnect };

    // The desktop's signals mapped onto scene phases: a minimised or hidden window, or an application the
    // platform reports hidden or suspended, is in the background; an active application is active;
    // anything else (another window has the focus) is inactive.
    static OrloScenePhase phaseFor(Qt::ApplicationState state, bool windowMinimizedOrHidden);

    // Feeds a phase; only a change of phase acts. Returns what the store must do.
    Action phaseChanged(OrloScenePhase phase);

    std::optional<OrloScenePhase> phase() const { return m_phase; }
    bool didEnterBackground() const { return m_didEnterBackground; }

private:
    std::optional<OrloScenePhase> m_phase;
    bool m_didEnterBackground = false;
};
