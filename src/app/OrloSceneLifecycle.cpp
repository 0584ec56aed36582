/*
 * Maps platform signals to a phase without keeping state, then compares each phase with the last
 * one to pick the link action.
 */
#include "app/OrloSceneLifecycle.h"

OrloScenePhase OrloSceneLifecycle::phaseFor(Qt::ApplicationState state, bool windowMinimizedOrHidden) {
    if (windowMinimizedOrHidden) {
        return OrloScenePhase::Background;
    }
    switch (state) {
    case Qt::ApplicationActive:
        return OrloScenePhase::Active;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        return OrloScenePhase::Background;
    case Qt::ApplicationInactive:
        break;
    }
    return OrloScenePhase::Inactive;
}

OrloSceneLifecycle::Action OrloSceneLifecycle::phaseChanged(OrloScenePhase phase) {
    // Before the first call the optional is empty and equals no phase, so an initial Active still
    // gives Start.
    if (m_phase == phase) {
        return Action::None;
    }
    m_phase = phase;
    switch (phase) {
    case OrloScenePhase::Background:
        // Outlasts Inactive: Background, Inactive, Active ends in Reconnect, while Active,
        // Inactive, Active gives Start.
        m_didEnterBackground = true;
        return Action::None;
    case OrloScenePhase::Inactive:
        return Action::None;
    case OrloScenePhase::Active:
        if (m_didEnterBackground) {
            m_didEnterBackground = false;
            return Action::Reconnect;
        }
        return Action::Start;
    }
    return Action::None;
}
