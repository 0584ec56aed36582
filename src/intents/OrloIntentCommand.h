#pragma once

#include <cstdio>
#include <optional>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// The actions that answer without the window: `ovalin ask [PROMPT]` and `ovalin wake`, recognised as the
// first argument. They run under a bare core application (no window, no application store, no claim on
// the single running instance), so they work from a terminal without a display and beside a running
// window. With --dialog the request and the answer show in a small window instead (OrloIntentWindow).
// This part is also built into the small `ovalin` program itself, which starts the window program only
// for everything else: keep it free of the window, the store and the views.
class OrloIntentCommand {
public:
    enum class Kind { Ask, Wake };

    // Exit statuses: 0 only when the PC answered with success.
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailed = 1; // not paired, unreachable, refused, keychain unreadable, no prompt
    static constexpr int kExitUsage = 2;  // bad arguments, no display for --dialog, unreadable input

    // Longest question read from standard input.
    static constexpr qsizetype kMaxQuestionBytes = 1 << 20;

    struct Arguments {
        Kind kind = Kind::Ask;
        std::optional<QString> prompt; // the words after the action, joined by blanks
        bool dialog = false;
    };

    // The action named by the first argument, if it is one of these.
    static std::optional<Kind> kindOf(int argc, char **argv);
    // Whether --dialog is among the action's options (before any "--").
    static bool wantsDialog(int argc, char **argv);
    // An action answered here, in the terminal (ask or wake without --dialog).
    static bool runsInTerminal(int argc, char **argv);

    // The terminal action, under a bare core application; main() calls it before anything else.
    static int run(int argc, char **argv);

    // Reads "<program> ask|wake [options] [PROMPT...]" (the application must exist). Prints help or an
    // error itself; nothing when the words do not fit the action.
    static std::optional<Arguments> parseArguments(Kind kind, const QStringList &arguments);

    // Reads the question: one line from a terminal, all of the input otherwise. Nothing when it is longer
    // than maxBytes or cannot be read.
    static std::optional<QString> readQuestion(std::FILE *in, bool interactive,
                                               qsizetype maxBytes = kMaxQuestionBytes);

    // Prints a usage error on standard error: "<who>: <message>" on one line (made safe for a terminal),
    // the parser's usage line, and how to see the full help.
    static void printUsageError(const QCommandLineParser &parser, const QString &who, const QString &message);

    // How a refused argument is named in a message, on a terminal, in a log or in a window: only up to
    // its first "/", "?", "#", "&", "=", ":" or blank, followed by "..." when cut there, since what
    // follows may be a pairing's token (a link missing its "://" is still a link). Empty, and so not to
    // be shown at all, when that part is longer than kMaxShownArgument (a token pasted on its own) or
    // holds a character that is not printable.
    static constexpr qsizetype kMaxShownArgument = 20;
    static QString shownArgument(const QString &argument);
    // The parser's error text, naming an unknown option as shownArgument() does (Qt's own text names
    // it whole, or letter by letter when it follows a single "-").
    static QString parserErrorText(const QCommandLineParser &parser);

    // The text made safe for a terminal: control characters other than line feeds and tabs (escape
    // sequences could move the cursor, retitle the window or worse) become U+FFFD.
    static QString forTerminal(const QString &text);
    // Prints an action's dialog text on standard output (made safe when that is a terminal).
    static void printDialog(const QString &text);

    // Whether a window can be shown (a display, or a platform that needs none).
    static bool canShowWindow();

private:
    static int runInTerminal(Kind kind, const std::optional<QString> &prompt);
};
