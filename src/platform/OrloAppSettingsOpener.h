#pragma once

#include <memory>

// Opens this program's own page of the system settings (where a phone lets the user give camera
// access back). The desktop has no such page, so the built-in form does nothing. GUI thread only.
class OrloAppSettingsOpener {
public:
    virtual ~OrloAppSettingsOpener() = default;
    virtual void openAppSettings() = 0;

    static OrloAppSettingsOpener &current();
    // nullptr restores the built-in form.
    static void setCurrent(std::shared_ptr<OrloAppSettingsOpener> opener);
};
