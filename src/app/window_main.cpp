// `ovalin-window`: the window program that `ovalin` starts for everything but the terminal actions.
#include "app/OrloArgumentHandOff.h"
#include "app/OvalinApp.h"
#include "intents/OrloIntentCommand.h"
#include "intents/OrloIntentWindow.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char *argv[]) {
    // The arguments come through a memory file (see OrloArgumentHandOff), never on the command line of
    // the running window: started with them in view, the program starts itself again that way.
    bool handedOk = true;
    std::vector<std::string> handed = OrloArgumentHandOff::takeHandedArguments(argc, argv, &handedOk);
    if (!handedOk) {
        std::fprintf(stderr, "ovalin-window: cannot read the arguments handed over\n");
        return 1;
    }
    std::vector<char *> args;
    if (!handed.empty()) {
        for (std::string &arg : handed) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        argc = int(handed.size());
        argv = args.data();
    } else if (OrloArgumentHandOff::hasVisibleArguments(argc, argv)) {
        OrloArgumentHandOff::execWithHiddenArguments("/proc/self/exe", argc, argv);
        // Could not: go on with them in view rather than not at all.
    }

    if (OrloIntentCommand::kindOf(argc, argv)) {
        // Ask and wake with --dialog; without it when this program is run by its own name.
        return OrloIntentCommand::wantsDialog(argc, argv) ? OrloIntentWindow::runProgram(argc, argv)
                                                          : OrloIntentCommand::run(argc, argv);
    }
    return OvalinApp::runMain(argc, argv);
}
