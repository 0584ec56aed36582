// ovalin-flood-pc: a PC that pushes whole states on the socket as fast as the phone takes them, in a
// process of its own, for tests of what a phone keeps while it reads them.
//
// It prints "port <n>" once it listens. When the first socket opens it sends one state and prints
// "first"; once a line comes on its standard input (the phone has taken that state in and measured
// what it holds) it sends, for --seconds, state after state of --messages messages each, with the first and
// the last message changed every time (so no state repeats the last one), each followed by a status-only
// frame and a frame that is no state. It sends the next state as soon as the phone has taken all but the one
// before (as a server that waits on its socket does), so the phone sets the pace. Then it prints "sent
// <states> sockets <socket count>" and serves polls until it is ended.

#include "FakePc.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

namespace {

QByteArray message(int id, const QByteArray &text) {
    return "{\"id\":" + QByteArray::number(id) + ",\"role\":\"" + (id % 2 ? "user" : "assistant") +
           "\",\"text\":\"" + text + "\"}";
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A PC that floods the phone's socket with whole states."));
    parser.addHelpOption();
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("How long to send."),
                                        QStringLiteral("S"), QStringLiteral("20"));
    const QCommandLineOption messagesOpt(QStringLiteral("messages"), QStringLiteral("Messages a state."),
                                         QStringLiteral("N"), QStringLiteral("100000"));
    parser.addOptions({secondsOpt, messagesOpt});
    parser.process(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    bool ok = false;
    const int seconds = parser.value(secondsOpt).toInt(&ok);
    if (!ok || seconds < 1 || seconds > 600) {
        err << "ovalin-flood-pc: --seconds must be a number from 1 to 600\n";
        return 2;
    }
    const int count = parser.value(messagesOpt).toInt(&ok);
    if (!ok || count < 2 || count > 1000000) {
        err << "ovalin-flood-pc: --messages must be a number from 2 to 1000000\n";
        return 2;
    }

    FakePc pc;
    if (!pc.start()) {
        err << "ovalin-flood-pc: cannot listen\n";
        return 1;
    }
    // Polls change nothing: what the phone shows is what the socket brought.
    pc.setReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/state"), FakePc::Reply::json({}));

    // The messages between the first and the last, the same in every state.
    QByteArray middle;
    for (int id = 2; id < count; ++id) {
        middle += ',' + message(id, "m" + QByteArray::number(id));
    }

    int sent = 0;
    int sockets = 0;
    QElapsedTimer clock;
    const auto sendState = [&] {
        ++sent;
        const QByteArray n = QByteArray::number(sent);
        const QByteArray state = "{\"state\":{\"messages\":[" + message(1, "first " + n) + middle + ',' +
                                 message(count, "last " + n) + "]}}";
        pc.sendWsText(QString::fromUtf8(state));
        pc.sendWsText(QString::fromUtf8("{\"seq\":" + n + ",\"status_text\":\"state " + n + "\"}"));
        pc.sendWsText(QStringLiteral("{\"event\":\"typing\"}"));
    };
    QTimer pump;
    pump.setInterval(2);
    QObject::connect(&pump, &QTimer::timeout, &app, [&] {
        if (clock.elapsed() >= qint64(seconds) * 1000) {
            if (pc.wsBytesToWrite() == 0) {
                pump.stop();
                out << "sent " << sent << " sockets " << sockets << Qt::endl;
            }
            return;
        }
        // One state in flight at most beyond what the phone is taking.
        if (pc.wsBytesToWrite() > 0) {
            return;
        }
        sendState();
    });
    QSocketNotifier go(0, QSocketNotifier::Read);
    go.setEnabled(false);
    QObject::connect(&go, &QSocketNotifier::activated, &app, [&] {
        go.setEnabled(false);
        clock.start();
        pump.start();
    });
    QObject::connect(&pc, &FakePc::wsClientConnected, &app, [&] {
        ++sockets;
        if (sent == 0) {
            sendState();
            out << "first" << Qt::endl;
            go.setEnabled(true);
        }
    });
    out << "port " << pc.port() << Qt::endl;
    return app.exec();
}
