/*
 * Queues permission requests and answers the waiting ones together on a short-lived thread.
 */
#include "platform/OrloFakeCameraAccess.h"

#include <thread>

void OrloFakeCameraAccess::requestAccess(std::function<void(bool)> answer) {
    ++requestCount;
    m_pending.append(std::move(answer));
}

void OrloFakeCameraAccess::answer(bool granted) {
    status = granted ? Status::Authorized : Status::Denied;
    // Emptied before the replies run, so a reply that asks again waits for the next answer().
    const QList<std::function<void(bool)>> waiting = std::exchange(m_pending, {});
    std::thread replier([waiting, granted] {
        for (const auto &reply : waiting) {
            if (reply)
                reply(granted);
        }
    });
    replier.join();
}
