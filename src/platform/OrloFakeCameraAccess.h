#pragma once

#include "platform/OrloCameraAccess.h"

#include <QList>

#include <functional>

// A camera permission the test decides. Requests wait until answer(), which replies from another
// thread, as a phone does.
class OrloFakeCameraAccess final : public OrloCameraAccess {
public:
    bool hasDefaultVideoDevice() const override { return hasDevice; }
    Status authorizationStatus() const override { return status; }
    void requestAccess(std::function<void(bool)> answer) override;

    // Replies to every waiting request from a thread of its own and joins it; the status follows.
    void answer(bool granted);
    int pendingCount() const { return int(m_pending.size()); }

    bool hasDevice = false;
    Status status = Status::NotDetermined;
    int requestCount = 0;

private:
    QList<std::function<void(bool)>> m_pending;
};
