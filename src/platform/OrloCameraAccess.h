#pragma once

#include <functional>
#include <memory>

// Whether the program may use a camera, and whether there is one. The desktop has no permission
// prompt: a camera counts as authorised when a default video input exists. A phone back end or a test
// installs its own form with setCurrent(). GUI thread only, except the answer of requestAccess().
class OrloCameraAccess {
public:
    enum class Status { NotDetermined, Restricted, Denied, Authorized };

    virtual ~OrloCameraAccess() = default;

    virtual bool hasDefaultVideoDevice() const = 0;
    virtual Status authorizationStatus() const = 0;
    // Asks the user for the camera. The answer may arrive on any thread; callers move it to theirs.
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;

    static std::shared_ptr<OrloCameraAccess> current();
    // nullptr restores the desktop form.
    static void setCurrent(std::shared_ptr<OrloCameraAccess> access);
};
