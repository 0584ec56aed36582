#pragma once

#include <memory>

// Touch feedback. Desktops have none, so the built-in form does nothing; a phone back end or a test
// installs its own with setCurrent(). GUI thread only.
class OrloHaptics {
public:
    enum class Impact { Light, Medium, Soft };

    virtual ~OrloHaptics() = default;
    virtual void impact(Impact style) = 0;
    virtual void selectionChanged() = 0;
    virtual void success() = 0;

    static OrloHaptics &current();
    // nullptr restores the built-in form.
    static void setCurrent(std::shared_ptr<OrloHaptics> haptics);

    static void lightImpact() { current().impact(Impact::Light); }
    static void mediumImpact() { current().impact(Impact::Medium); }
};
