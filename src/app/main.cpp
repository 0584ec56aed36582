#include "app/OvalinApp.h"
#include "intents/OrloIntentCommand.h"

int main(int argc, char *argv[]) {
    // "ask" and "wake" answer without the window: dispatched before any window application exists.
    if (OrloIntentCommand::kindOf(argc, argv)) {
        return OrloIntentCommand::run(argc, argv);
    }
    return OvalinApp::runMain(argc, argv);
}
