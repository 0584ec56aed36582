#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The touch logic of a hold button: the first finger on it presses it and only that finger's end
// (or cancellation) releases it, so every onDown is followed by exactly one onUp. A second finger on
// a held button does nothing; sliding off does not release. GUI thread only.
class OrloHoldMouseButtonUIView {
public:
    std::optional<int> activeTouch;
    bool isPressedState = false;
    QString titleText;
    bool isActiveHighlight = false; // the screen shows the button as active (button down or locked)

    std::function<void()> onDown;
    std::function<void()> onUp;
    std::function<void()> onAppearanceChanged;

    // Lit while a finger holds it or the screen shows it active.
    bool isLit() const { return isPressedState || isActiveHighlight; }

    void touchesBegan(const QList<int> &touchIds);
    // Ended and cancelled touches are handled alike.
    void touchesEnded(const QList<int> &touchIds);
    void setActiveHighlight(bool active);
};
