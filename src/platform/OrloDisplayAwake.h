#pragma once

#include <memory>

// Keeps the display from dimming and locking while a screen needs it (the remote desktop). The
// built-in form asks the desktop's screen saver over the session bus
// ("org.freedesktop.ScreenSaver" Inhibit / UnInhibit) and does nothing without a session bus; a
// test installs its own with setCurrent(). GUI thread only.
class OrloDisplayAwake {
public:
    virtual ~OrloDisplayAwake() = default;
    virtual void setKeepAwake(bool keepAwake) = 0;
    virtual bool keepsAwake() const = 0;

    static OrloDisplayAwake &current();
    // nullptr restores the built-in form.
    static void setCurrent(std::shared_ptr<OrloDisplayAwake> awake);
};

// Records the wish only, for tests.
class OrloFakeDisplayAwake final : public OrloDisplayAwake {
public:
    void setKeepAwake(bool keepAwake) override {
        m_keep = keepAwake;
        ++changes;
    }
    bool keepsAwake() const override { return m_keep; }
    int changes = 0;

private:
    bool m_keep = false;
};
