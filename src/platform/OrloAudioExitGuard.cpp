#include "platform/OrloAudioExitGuard.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> g_armed{false};

#if defined(__GLIBC__)
void leaveWithoutTeardown(int status, void *) {
    std::fflush(nullptr);
    std::_Exit(status);
}
#endif

} // namespace

namespace OrloAudioExitGuard {

void arm() {
#if defined(__GLIBC__)
    // on_exit hands the handler the exit status, which atexit would lose.
    if (on_exit(leaveWithoutTeardown, nullptr) == 0) {
        g_armed = true;
    }
#endif
}

bool isArmed() {
    return g_armed;
}

} // namespace OrloAudioExitGuard
