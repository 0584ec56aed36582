// Stand-ins for the phone registration and account sync with the paired PC, so that reconnect and
// the PC switch can already call them. The account code replaces this file with the real requests.

#include "store/OrloAppStore.h"

QCoro::Task<> OrloAppStore::registerPairedDevice() {
    co_return;
}

QCoro::Task<> OrloAppStore::syncAccountToPairedPc() {
    co_return;
}
