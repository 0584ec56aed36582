#pragma once

#include <QString>

class OvalinApp;

// Opens the program for voice: the command hands over to the running window (or starts it), which comes
// forward and announces the request once. It does not start voice input by itself.
struct OpenOvalinVoiceIntent {
    static constexpr bool kOpensAppWhenRun = true;

    static QString title(const QString &lang);

    // In the window program, once the window is forward: emits the app's openVoiceFromSiri().
    static void perform(OvalinApp &app);
};
