// `ovalin`: answers ask and wake itself, and starts the window program for everything else. It is kept
// small on purpose: the actions that run from a terminal or a desktop action should not pay for loading
// the window program's libraries (views, media, speech).
#include "app/OrloArgumentHandOff.h"
#include "intents/OrloIntentCommand.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The window program, installed beside this one.
std::string windowProgramPath() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return {};
    }
    std::string path(self, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1) + "ovalin-window";
}

} // namespace

int main(int argc, char *argv[]) {
    if (OrloIntentCommand::runsInTerminal(argc, argv)) {
        return OrloIntentCommand::run(argc, argv);
    }
    const std::string window = windowProgramPath();
    if (!window.empty()) {
        // The same process goes on as the window program. Its arguments (a pairing link holds the PC's
        // token and key) go along outside its command line, which every account can read.
        if (OrloArgumentHandOff::hasVisibleArguments(argc, argv)) {
            OrloArgumentHandOff::execWithHiddenArguments(window.c_str(), argc, argv);
            // Could not (no memory files here, say): the window is started with them in view rather
            // than not at all, as it does itself.
        }
        execv(window.c_str(), argv);
    }
    std::fprintf(stderr, "ovalin: cannot start the window program %s: %s\n", window.c_str(),
                 std::strerror(errno));
    return 1;
}
