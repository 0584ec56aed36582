#pragma once

#include <QString>

// What an account, sign-in, PC-removal or phone-registry operation returns to its view: whether it
// worked and the text to show (may be empty).
struct OrloAccountResult {
    bool ok = false;
    QString message;

    bool operator==(const OrloAccountResult &) const = default;
};
