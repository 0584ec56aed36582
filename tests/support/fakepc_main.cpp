// ovalin-fake-pc: a stand-in PC on this machine, so the app can be tried without the real companion
// server. It prints a pairing link to hand to the app.

#include "FakePc.h"
#include "FakePcConversation.h"
#include "FakeRemoteAddon.h"
#include "records/OrloCrypto.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>

#include <memory>

namespace {

// Turns the command line into a running fake PC. main checks the options, starts the FakePc
// listener, puts a scripted conversation and, unless refused, a remote-screen add-on on top of it,
// then prints the pairing link and enters the event loop. The conversation and the add-on get the
// same token, given on the command line or made by randomToken. A bad option ends the program with
// 2 before anything listens, and a port that cannot be opened ends it with 1. The three parts are
// locals of main, so they last as long as the event loop and the server is destroyed after the two
// that point to it.
QString randomToken() {
    QByteArray bytes(16, Qt::Uninitialized);
    // fillRange counts 32-bit words, so 16 bytes are 4 words and the uninitialized buffer is
    // wholly overwritten. The token comes out as 32 hex digits.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ovalin-fake-pc"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A fake PC on 127.0.0.1 with a small scripted conversation, for trying Ovalin."));
    parser.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"),
                                     QStringLiteral("Port to listen on (0 = any free port)."),
                                     QStringLiteral("N"), QStringLiteral("18788"));
    const QCommandLineOption tokenOpt(
        QStringLiteral("token"), QStringLiteral("Pairing token the app must send (default: a random one)."),
        QStringLiteral("T"));
    const QCommandLineOption keyOpt(
        QStringLiteral("key"), QStringLiteral("End-to-end key, 32 bytes in base64 (default: no encryption)."),
        QStringLiteral("B64"));
    const QCommandLineOption delayOpt(QStringLiteral("reply-delay"),
                                      QStringLiteral("Milliseconds before the canned reply."),
                                      QStringLiteral("MS"), QStringLiteral("1200"));
    const QCommandLineOption noRemoteOpt(QStringLiteral("no-remote"),
                                         QStringLiteral("Do not offer the remote-screen add-on."));
    const QCommandLineOption longOpt(
        QStringLiteral("long-conversation"),
        QStringLiteral("Also serve a conversation of N messages, as the current one (0 = none)."),
        QStringLiteral("N"), QStringLiteral("0"));
    parser.addOptions({portOpt, tokenOpt, keyOpt, delayOpt, noRemoteOpt, longOpt});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);

    bool portOk = false;
    // Text and negative numbers fail in toUInt. The upper limit keeps the cast to quint16 below
    // from wrapping: 65536 would become 0, which means any free port.
    const uint port = parser.value(portOpt).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "ovalin-fake-pc: --port must be a number from 0 to 65535\n";
        return 2;
    }
    bool delayOk = false;
    const int delay = parser.value(delayOpt).toInt(&delayOk);
    // A negative number parses well as an int, so it needs its own test.
    if (!delayOk || delay < 0) {
        err << "ovalin-fake-pc: --reply-delay must be a number of milliseconds\n";
        return 2;
    }
    bool longOk = false;
    const int longCount = parser.value(longOpt).toInt(&longOk);
    if (!longOk || longCount < 0 || longCount > 100000) {
        err << "ovalin-fake-pc: --long-conversation must be a number of messages from 0 to 100000\n";
        return 2;
    }
    const QString key = parser.value(keyOpt).trimmed();
    // Checked only when the option is given, because the empty default is what stands for no
    // encryption.
    if (parser.isSet(keyOpt) && !OrloCrypto::isValidKeyB64(key)) {
        err << "ovalin-fake-pc: --key must be 32 bytes written as base64 (44 characters with padding)\n";
        return 2;
    }
    // A token of blanks alone trims to nothing and is refused below.
    const QString token = parser.isSet(tokenOpt) ? parser.value(tokenOpt).trimmed() : randomToken();
    if (token.isEmpty()) {
        err << "ovalin-fake-pc: --token must not be empty\n";
        return 2;
    }

    FakePc pc;
    pc.setE2eeKey(key.toLatin1());
    if (!pc.start(quint16(port))) {
        err << "ovalin-fake-pc: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }

    FakePcConversation::Options options;
    options.token = token;
    options.replyDelayMs = delay;
    FakePcConversation conversation(&pc, options);
    // Something of every kind to look at: photos, files, tables and spoken replies.
    conversation.seedMedia();
    if (longCount > 0) {
        conversation.seedLongConversation(longCount);
    }
    // The lambda writes to out by reference, which works because out is declared earlier and so
    // outlives the conversation. Qt::endl flushes, so a line shows at once even when the output
    // goes to a pipe.
    QObject::connect(&conversation, &FakePcConversation::served, &app,
                     [&out](const QByteArray &method, const QString &path, int status) {
                         out << method << ' ' << path << ' ' << status << Qt::endl;
                     });
    QObject::connect(&pc, &FakePc::wsClientConnected, &app,
                     [&out] { out << "WebSocket client connected" << Qt::endl; });

    // The remote-screen add-on: a moving test picture and a tone, on a port of its own.
    std::unique_ptr<FakeRemoteAddon> addon;
    if (!parser.isSet(noRemoteOpt)) {
        FakeRemoteAddon::Options addonOptions;
        addonOptions.token = token;
        addonOptions.size = QSize(1280, 720);
        addonOptions.clipFrames = 150;
        addon = std::make_unique<FakeRemoteAddon>(addonOptions);
        if (!addon->start()) {
            err << "ovalin-fake-pc: no remote picture (" << addon->clipError()
                << "); the add-on streams sound only\n";
            // The options are handed over at construction, so sound only takes a new object. If
            // that one fails to start too, the pointer is emptied and the fake PC runs on without
            // the add-on.
            addonOptions.streamVideo = false;
            addon = std::make_unique<FakeRemoteAddon>(addonOptions);
            if (!addon->start()) {
                addon.reset();
            }
        }
        if (addon) {
            addon->installOn(&pc);
            out << "Remote-screen add-on on 127.0.0.1:" << addon->port() << "\n";
        }
    }

    // The port comes from the listener and not from the option: with --port 0 the real number is
    // known only after start.
    const QString link = conversation.pairingLink(QStringLiteral("127.0.0.1:%1").arg(pc.port()));
    // The app built beside this program (build/<kind>/ovalin); a window already running takes the link.
    const QString ovalin =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../ovalin"));
    // The fallback is relative to the directory the user is in, while the first choice is found
    // from where this program lies.
    const QString program =
        QFileInfo(ovalin).isExecutable() ? QDir::cleanPath(ovalin) : QStringLiteral("./run.sh");
    out << "Fake PC listening on " << pc.baseUrl()
        << (key.isEmpty() ? " (no encryption)" : " (end-to-end key set)") << "\n\nPairing link:\n  " << link
        << "\n\nTry the app against it (it asks \"Pair with this PC?\" first):\n  " << program << " \""
        << link << "\"\n\n"
        << "Ctrl+C stops the fake PC.\n"
        << Qt::endl;

    // Nothing here quits the loop, so the program runs until it is ended from outside.
    return app.exec();
}
