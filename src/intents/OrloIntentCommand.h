#pragma once

#include <cstdio>
#include <optional>
#include <QString>
#include <QStringList>

// The actions that answer without the window: `ovalin ask [PROMPT]` and `ovalin wake`, recognised as the
// first argument. They run under a bare core application (no window, no application store, no claim on
// the single running instance), so they work from a terminal without a display and beside a running
// window. With --dialog the request and the answer show in a small window of their own instead.
class OrloIntentCommand {
public:
    enum class Kind { Ask, Wake };

    // Exit statuses: 0 only when the PC answered with success.
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailed = 1; // not paired, unreachable, refused, keychain unreadable, no prompt
    static constexpr int kExitUsage = 2;  // bad arguments, no display for --dialog, unreadable input

    // Longest question read from standard input.
    static constexpr qsizetype kMaxQuestionBytes = 1 << 20;

    // The action named by the first argument, if it is one of these.
    static std::optional<Kind> kindOf(int argc, char **argv);

    // The whole action; main() calls it before any window application exists.
    static int run(int argc, char **argv);

    // Reads the question: one line from a terminal, all of the input otherwise. Nothing when it is longer
    // than maxBytes or cannot be read.
    static std::optional<QString> readQuestion(std::FILE *in, bool interactive,
                                               qsizetype maxBytes = kMaxQuestionBytes);

    // The text made safe for a terminal: control characters other than line feeds and tabs (escape
    // sequences could move the cursor, retitle the window or worse) become U+FFFD.
    static QString forTerminal(const QString &text);

    // Whether a window can be shown (a display, or a platform that needs none).
    static bool canShowWindow();

private:
    static int runInTerminal(Kind kind, const std::optional<QString> &prompt);
    static int runInWindow(Kind kind, const std::optional<QString> &prompt);
};
