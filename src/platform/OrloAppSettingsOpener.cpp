/*
 * Keeps one process-wide opener behind current(); while none is installed, a built-in one that
 * ignores the request answers.
 */
#include "platform/OrloAppSettingsOpener.h"

namespace {

class DesktopSettingsOpener final : public OrloAppSettingsOpener {
public:
    void openAppSettings() override {}
};

std::shared_ptr<OrloAppSettingsOpener> &slot() {
    static std::shared_ptr<OrloAppSettingsOpener> installed;
    return installed;
}

} // namespace

OrloAppSettingsOpener &OrloAppSettingsOpener::current() {
    static DesktopSettingsOpener desktop;
    // A reference to an installed opener dies with its last owner, so fetch it again after
    // setCurrent().
    return slot() ? *slot() : static_cast<OrloAppSettingsOpener &>(desktop);
}

void OrloAppSettingsOpener::setCurrent(std::shared_ptr<OrloAppSettingsOpener> opener) {
    slot() = std::move(opener);
}
