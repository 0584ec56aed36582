#pragma once

// The store's waits, in milliseconds. The defaults are the product's; tests shrink them so that the
// loops run in a few milliseconds. Request time-outs are not here: they belong to each call.
struct OrloStoreTimings {
    int pollSocketOpenMs = 4500;   // poll interval while the WebSocket is open
    int pollHttpOnlyMs = 2500;     // while only HTTP works
    int pollDisconnectedMs = 5500; // while nothing answers
    int wsPingMs = 20000;
    int wsHandshakeMs = 10000;
    int wsBackoffUnitMs = 1000; // one step of the reconnect backoff (1, 2, 4, 8, 15 units)
    int toastMs = 2800;
    int settingsGuardMs = 3500; // PC settings are ignored this long after a local change

    bool operator==(const OrloStoreTimings &) const = default;
};
