// `ovalin-window`: the window program that `ovalin` starts for everything but the terminal actions.
#include "app/OvalinApp.h"
#include "intents/OrloIntentCommand.h"
#include "intents/OrloIntentWindow.h"

int main(int argc, char *argv[]) {
    if (OrloIntentCommand::kindOf(argc, argv)) {
        // Ask and wake with --dialog; without it when this program is run by its own name.
        return OrloIntentCommand::wantsDialog(argc, argv) ? OrloIntentWindow::runProgram(argc, argv)
                                                          : OrloIntentCommand::run(argc, argv);
    }
    return OvalinApp::runMain(argc, argv);
}
