/*
 * Decides whether the command line names ask or wake, and answers it in the terminal with a Qt
 * event loop but no window. main() calls runsInTerminal() on the raw arguments before a Qt
 * application exists; run() then creates one, sets the program's identity, parses the options and
 * passes the kind and prompt to runInTerminal(). There the intent's coroutine awaits the bridge,
 * prints the reply and ends the loop with the exit code.
 */
#include "intents/OrloIntentCommand.h"

#include "app/OvalinIdentity.h"
#include "intents/AskOvalinIntent.h"
#include "intents/OrloSiriBridge.h"
#include "intents/WakePcSiriIntent.h"
#include "platform/OrloKeychainSecureStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>
#include <QTimer>

#include <cstring>
#include <unistd.h>

namespace {

void writeLine(std::FILE *out, const QString &text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fflush(out);
}

// The limit of one attempt. Tests shorten it through the environment so that an answer trickling in
// for ever need not be watched for the whole 45 s; it can never be made longer.
int attemptLimitMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("OVALIN_TEST_ATTEMPT_LIMIT_MS", &ok);
    // With the limit at 45000, a value of 2000 is used as it is, while 60000, 0, a negative number
    // or text that is no number falls back to 45000.
    return ok && ms > 0 && ms < OrloSiriBridge::kAttemptTimeoutMs ? ms : OrloSiriBridge::kAttemptTimeoutMs;
}

} // namespace

void OrloIntentCommand::printDialog(const QString &text) {
    // Control characters are replaced only when a terminal shows the text; a pipe or file receives
    // the reply unchanged.
    writeLine(stdout, isatty(STDOUT_FILENO) ? forTerminal(text) : text);
}

// Parses "<program> ask|wake [options] [PROMPT...]"; prints help or an error and exits on its own, like
// the window program's parser.
std::optional<OrloIntentCommand::Arguments> OrloIntentCommand::parseArguments(Kind kind,
                                                                              const QStringList &arguments) {
    const bool isAsk = kind == OrloIntentCommand::Kind::Ask;
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    if (isAsk) {
        parser.setApplicationDescription(QStringLiteral(
            "Asks the assistant on the paired PC and prints its answer.\n"
            "Without PROMPT the question is read from standard input (one line from a terminal).\n"
            "Exits with 0 when the PC answered, 1 when it did not, 2 on bad usage."));
    } else {
        parser.setApplicationDescription(
            QStringLiteral("Wakes the paired PC's screen.\n"
                           "Exits with 0 when the PC answered, 1 when it did not, 2 on bad usage."));
    }
    // The action itself is the first word, so the usage line reads "ovalin [options] ask [PROMPT...]".
    const QString command = isAsk ? QStringLiteral("ask") : QStringLiteral("wake");
    parser.addPositionalArgument(command, QStringLiteral("The action."), command);
    if (isAsk) {
        parser.addPositionalArgument(QStringLiteral("prompt"), QStringLiteral("The question to ask."),
                                     QStringLiteral("[PROMPT...]"));
    }
    parser.addHelpOption();
    const QCommandLineOption dialog(QStringLiteral("dialog"),
                                    QStringLiteral("Ask and answer in a small window instead of here."));
    parser.addOption(dialog);
    const QString who = QStringLiteral("ovalin ") + command;
    // Bad usage ends with kExitUsage, as the help says (QCommandLineParser::process would exit with 1).
    if (!parser.parse(arguments)) {
        printUsageError(parser, who, parserErrorText(parser));
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        // showHelp() ends the process, so a request for help never reaches the checks below.
        parser.showHelp(0);
    }

    Arguments parsed;
    parsed.kind = kind;
    parsed.dialog = parser.isSet(dialog);
    // The first positional word is the action itself: "ask what now" leaves "what" and "now",
    // joined below to "what now".
    const QStringList words = parser.positionalArguments().mid(1);
    if (!isAsk && !words.isEmpty()) {
        printUsageError(parser, who, QStringLiteral("takes no arguments"));
        return std::nullopt;
    }
    // Without words the prompt stays unset, which is not the same as empty: runInTerminal() reads
    // standard input only when it is unset.
    if (!words.isEmpty()) {
        parsed.prompt = words.join(QLatin1Char(' '));
    }
    return parsed;
}

// Only the exact word in first place counts, so "--dialog ask" names no action, and neither does a
// call without arguments.
std::optional<OrloIntentCommand::Kind> OrloIntentCommand::kindOf(int argc, char **argv) {
    if (argc < 2 || !argv[1]) {
        return std::nullopt;
    }
    const QByteArray first(argv[1]);
    if (first == "ask") {
        return Kind::Ask;
    }
    if (first == "wake") {
        return Kind::Wake;
    }
    return std::nullopt;
}

void OrloIntentCommand::printUsageError(const QCommandLineParser &parser, const QString &who,
                                        const QString &message) {
    const QString usage = parser.helpText().section(QLatin1Char('\n'), 0, 0);
    // forTerminal() keeps line breaks, so they are turned into spaces here to hold the error to
    // one line.
    writeLine(stderr,
              forTerminal(who + QStringLiteral(": ") + message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    writeLine(stderr, forTerminal(usage));
    writeLine(stderr, QStringLiteral("Run \"") + who + QStringLiteral(" --help\" for more."));
}

// Shows an argument only up to its first separator or space, since what follows may be private:
// "abc=123" becomes "abc...". The result is empty when nothing may be shown.
QString OrloIntentCommand::shownArgument(const QString &argument) {
    const QString text = argument.trimmed();
    qsizetype end = 0;
    while (end < text.size() && !QStringView(u"/?#&=:").contains(text.at(end)) && !text.at(end).isSpace()) {
        ++end;
    }
    // An overlong run without a separator is withheld whole rather than shortened, as even its
    // beginning could be part of a token.
    if (end == 0 || end > kMaxShownArgument) {
        return {};
    }
    const QString head = text.left(end);
    for (const QChar c : head) {
        if (!c.isPrint()) {
            return {};
        }
    }
    return end < text.size() ? head + QStringLiteral("...") : head;
}

// Names just the first unknown option, cut by shownArgument(), and counts the others: three of
// them end in "and 2 more".
QString OrloIntentCommand::parserErrorText(const QCommandLineParser &parser) {
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.isEmpty()) {
        return parser.errorText(); // names only options of ours
    }
    const QString shown = shownArgument(unknown.constFirst());
    QString text = shown.isEmpty() ? QStringLiteral("unknown option (not shown: it may hold a token)")
                                   : QStringLiteral("unknown option \"%1\"").arg(shown);
    if (unknown.size() > 1) {
        text += QStringLiteral(" and %1 more").arg(unknown.size() - 1);
    }
    return text;
}

// Replaces control characters, apart from newline and tab, so that a reply cannot steer the
// terminal: an escape character before "[31m" becomes a replacement mark and the rest prints as
// plain text.
QString OrloIntentCommand::forTerminal(const QString &text) {
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7f && u <= 0x9f);
        if (control && u != u'\n' && u != u'\t') {
            c = QChar::ReplacementCharacter;
        }
    }
    return out;
}

// Reads one line when interactive, otherwise everything up to the end of input. Input that ends at
// once gives an empty question, whereas a read error or too many bytes gives no value.
std::optional<QString> OrloIntentCommand::readQuestion(std::FILE *in, bool interactive, qsizetype maxBytes) {
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        if (interactive) {
            if (!std::fgets(buffer, sizeof buffer, in)) {
                break;
            }
            const size_t n = std::strlen(buffer);
            bytes.append(buffer, qsizetype(n));
            // A line that overfills the buffer arrives in several pieces; only the last one ends
            // in a newline.
            if (n > 0 && buffer[n - 1] == '\n') {
                break;
            }
        } else {
            const size_t n = std::fread(buffer, 1, sizeof buffer, in);
            bytes.append(buffer, qsizetype(n));
            // fread() returns less than a full buffer only at the end of input or on an error;
            // ferror() below tells the two apart.
            if (n < sizeof buffer) {
                break;
            }
        }
        // Checked on each pass, so endless input is given up soon after the limit instead of
        // filling memory.
        if (bytes.size() > maxBytes) {
            return std::nullopt;
        }
    }
    // The size is checked again because the last piece leaves the loop before the check inside it.
    if (std::ferror(in) || bytes.size() > maxBytes) {
        return std::nullopt;
    }
    return QString::fromUtf8(bytes);
}

bool OrloIntentCommand::canShowWindow() {
    // Only the part before the colon names the platform; what follows it holds options.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform.isEmpty()) {
        return x11 || wayland;
    }
    if (platform.startsWith(QLatin1String("xcb"))) {
        return x11;
    }
    if (platform.startsWith(QLatin1String("wayland"))) {
        return wayland;
    }
    return true; // offscreen, minimal, vnc, eglfs...: no display server needed
}

bool OrloIntentCommand::wantsDialog(int argc, char **argv) {
    for (int i = 2; i < argc; ++i) {
        // After "--" everything is question text, so "ask -- --dialog" stays in the terminal, in
        // line with how the parser reads it.
        if (std::strcmp(argv[i], "--") == 0) {
            break;
        }
        if (std::strcmp(argv[i], "--dialog") == 0) {
            return true;
        }
    }
    return false;
}

bool OrloIntentCommand::runsInTerminal(int argc, char **argv) {
    return kindOf(argc, argv) && !wantsDialog(argc, argv);
}

int OrloIntentCommand::run(int argc, char **argv) {
    const std::optional<Kind> kind = kindOf(argc, argv);
    if (!kind) {
        return kExitUsage;
    }
    QCoreApplication app(argc, argv);
    // Must come before runInTerminal() creates its QSettings, which finds its file by these names.
    OvalinIdentity::apply();
    const std::optional<Arguments> args = parseArguments(*kind, QCoreApplication::arguments());
    if (!args) {
        return kExitUsage;
    }
    if (args->dialog) {
        std::fprintf(stderr, "ovalin: --dialog is answered by the window program\n");
        return kExitUsage;
    }
    return runInTerminal(args->kind, args->prompt);
}

int OrloIntentCommand::runInTerminal(Kind kind, const std::optional<QString> &given) {
    QSettings settings;
    OrloKeychainSecureStore secure;
    // The settings and the store are declared before the bridge that is given pointers to them, so
    // they are destroyed after it.
    OrloSiriBridge bridge(&settings, &secure);
    bridge.setAttemptTimeoutMs(attemptLimitMs());

    QString prompt;
    if (kind == Kind::Ask) {
        if (given) {
            prompt = *given;
        } else {
            // Read rather than taken from the command line, so the question never shows in the process list.
            const bool interactive = isatty(STDIN_FILENO);
            if (interactive) {
                const QByteArray ask = AskOvalinIntent::promptRequestDialog(bridge.language()).toUtf8() + ' ';
                // The request for a question goes to standard error, which keeps standard output
                // for the answer alone.
                std::fwrite(ask.constData(), 1, size_t(ask.size()), stderr);
                std::fflush(stderr);
            }
            const std::optional<QString> read = readQuestion(stdin, interactive);
            if (!read) {
                std::fprintf(stderr,
                             "ovalin ask: the question could not be read or is longer than %lld bytes\n",
                             static_cast<long long>(kMaxQuestionBytes));
                return kExitUsage;
            }
            prompt = *read;
        }
    }

    // Starts as failed, so a loop that ends before an answer arrives does not report success.
    int exitCode = kExitFailed;
    // Started from the event loop, so that an answer known at once still ends the loop.
    QTimer::singleShot(0, [&] {
        // Everything is passed as a parameter because the coroutine keeps its parameters across
        // co_await, while captures would vanish with the temporary lambda. The bridge and exitCode
        // may be references, as these locals outlive the event loop.
        [](Kind kind, QString prompt, const OrloSiriBridge &bridge, int &exitCode) -> QCoro::Task<> {
            OrloIntentResult result;
            if (kind == Kind::Ask) {
                const AskOvalinIntent intent{prompt};
                result = co_await intent.perform(bridge);
            } else {
                const WakePcSiriIntent intent;
                result = co_await intent.perform(bridge);
            }
            printDialog(result.dialog);
            exitCode = result.ok ? kExitOk : kExitFailed;
            QCoreApplication::exit(exitCode);
        }(kind, prompt, bridge, exitCode);
    });
    QCoreApplication::exec();
    return exitCode;
}
