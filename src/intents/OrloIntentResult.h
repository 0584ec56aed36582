#pragma once

#include <QString>

// What an action tells the user when it is done: its dialog text, and whether the PC answered with
// success (the program's exit status follows it).
struct OrloIntentResult {
    bool ok = false;
    QString dialog;
    bool operator==(const OrloIntentResult &) const = default;
};
