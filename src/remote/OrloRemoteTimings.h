#pragma once

// The remote session's waits and time-outs, in seconds. Tests shorten them.
struct OrloRemoteTimings {
    double probeTimeoutSec = 2.2;  // add-on status request
    double wakeTimeoutSec = 4.5;   // add-on start request
    double startWaitSec = 0.7;     // after a start request, before trying the add-on
    double socketTimeoutSec = 4.0; // stream socket request
    double firstMessageSec = 3.2;  // a new socket must say something within this
    double pingIntervalSec = 2.0;
    double fpsIntervalSec = 1.0;
};
