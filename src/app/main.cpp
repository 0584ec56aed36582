#include "app/OvalinApp.h"

int main(int argc, char *argv[]) {
    return OvalinApp::runMain(argc, argv);
}
