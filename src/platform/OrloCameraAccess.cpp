/*
 * Answers camera questions from whether Qt reports a default video input, looked up anew on each
 * call, unless setCurrent() has installed another form.
 */
#include "platform/OrloCameraAccess.h"

#include <QCameraDevice>
#include <QMediaDevices>

namespace {

class DesktopCameraAccess final : public OrloCameraAccess {
public:
    bool hasDefaultVideoDevice() const override { return !QMediaDevices::defaultVideoInput().isNull(); }
    Status authorizationStatus() const override {
        return hasDefaultVideoDevice() ? Status::Authorized : Status::Restricted;
    }
    void requestAccess(std::function<void(bool)> answer) override {
        // The answer runs before requestAccess() returns, on the caller's thread; an empty
        // callback is skipped.
        if (answer)
            answer(hasDefaultVideoDevice());
    }
};

std::shared_ptr<OrloCameraAccess> &slot() {
    static std::shared_ptr<OrloCameraAccess> installed;
    return installed;
}

} // namespace

std::shared_ptr<OrloCameraAccess> OrloCameraAccess::current() {
    static const std::shared_ptr<OrloCameraAccess> desktop = std::make_shared<DesktopCameraAccess>();
    // Callers get shared ownership, so an object they hold outlives a later setCurrent().
    return slot() ? slot() : desktop;
}

void OrloCameraAccess::setCurrent(std::shared_ptr<OrloCameraAccess> access) {
    slot() = std::move(access);
}
