// A PC in a process of its own pushes whole states on the socket, back to back, for many seconds, each
// large enough to be read on a worker and small enough that the PC sends hundreds of them: what the
// phone keeps in memory stays within a few times what one state takes, its socket stays up, and the
// chat ends on the last state the PC sent, the frames behind it applied after it.

#include "OrloStoreTestEnv.h"
#include "SanitizerBuild.h"
#include "store/OrloFrameReading.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <limits>

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 statusBytes(const QByteArray &field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return 0;
}

} // namespace

class TstOrloSocketFlood : public QObject {
    Q_OBJECT

private slots:
    void floodOfWholeStatesStaysBounded() {
        constexpr int kSeconds = 20;
        // Each state well past the size read on a worker (about 48 bytes a message), small enough
        // for the PC to send many of them while one is read.
        constexpr int kMessages = 14000;
        static_assert(kMessages * 40 > 2 * OrloFrameReading::kOffThreadBytes);
        constexpr int kStatesHeld = 5;
        QProcess pc;
        pc.setProgram(QStringLiteral(OVALIN_BINARY_DIR "/tests/ovalin-flood-pc"));
        pc.setArguments({QStringLiteral("--seconds"), QString::number(kSeconds), QStringLiteral("--messages"),
                         QString::number(kMessages)});
        pc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        pc.start();
        QVERIFY2(pc.waitForStarted(), qPrintable(pc.errorString()));
        QVERIFY(QTest::qWaitFor([&] { return pc.canReadLine(); }, 10000));
        const QList<QByteArray> portLine = pc.readLine().trimmed().split(' ');
        QCOMPARE(portLine.value(0), QByteArray("port"));
        const QString base =
            QStringLiteral("http://127.0.0.1:%1").arg(QString::fromLatin1(portLine.value(1)));

        OrloStoreTestEnv env;
        env.pair(base);
        // The PC stops sending while it builds its next state, for hundreds of milliseconds on a loaded
        // machine (seconds with AddressSanitizer), and answers no ping meanwhile: the usual test ping of
        // 150 ms would judge the PC's pauses, not the phone.
        OrloStoreTimings timings = fastTimings();
        timings.wsPingMs = 2000 * SanitizerBuild::timeFactor;
        OrloAppStore &s = env.make(timings);
        const qint64 before = statusBytes("VmRSS");
        qint64 peak = 0;
        qint64 bound = std::numeric_limits<qint64>::max();
        QTimer sampler;
        sampler.setInterval(20);
        connect(&sampler, &QTimer::timeout, &sampler, [&] {
            peak = std::max(peak, statusBytes("VmRSS") - before);
            if (!SanitizerBuild::active && peak > bound && pc.state() == QProcess::Running) {
                pc.kill(); // enough seen; the rest would only take the machine's memory
            }
        });
        sampler.start();
        s.start();

        // One state first, alone: what the phone needs to take in and show one state (the kernel's own
        // peak included, which no sample can miss) is the measure of the flood.
        QVERIFY(QTest::qWaitFor([&] { return pc.canReadLine() || pc.state() != QProcess::Running; },
                                30000 * SanitizerBuild::timeFactor));
        QCOMPARE(pc.readLine().trimmed(), QByteArray("first"));
        QTRY_COMPARE_WITH_TIMEOUT(s.statusText(), QStringLiteral("state 1"),
                                  30000 * SanitizerBuild::timeFactor);
        QCOMPARE(s.messages().size(), kMessages);
        const qint64 oneState = std::max(peak, statusBytes("VmHWM") - before);
        // What the phone may hold in the flood: the state shown, the one being read and what reading
        // it takes, each with room to spare. A queue of the states the PC sends while one is read
        // passes it within the first seconds.
        bound = kStatesHeld * oneState;
        pc.write("go\n");

        QByteArray last;
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (pc.canReadLine()) {
                    last = pc.readLine().trimmed();
                }
                return !last.isEmpty() || pc.state() != QProcess::Running;
            },
            (kSeconds + 60) * 1000 * SanitizerBuild::timeFactor));
        // AddressSanitizer keeps freed memory in its quarantine, so there resident memory says nothing.
        const auto heldMessage = [&] {
            return QStringLiteral("resident memory rose by %1 MB, %2 states' worth (bound %3)")
                .arg(peak >> 20)
                .arg(double(peak) / oneState, 0, 'f', 1)
                .arg(kStatesHeld);
        };
        QVERIFY2(SanitizerBuild::active || peak < bound, qPrintable(heldMessage()));
        const QList<QByteArray> words = last.split(' ');
        QVERIFY2(words.value(0) == "sent",
                 qPrintable(QStringLiteral("the PC ended early; %1 MB more held").arg(peak >> 20)));
        const int states = words.value(1).toInt();
        QVERIFY(states > 0);
        // The phone catches up: the last whole state, then the status frame sent behind it.
        QTRY_COMPARE_WITH_TIMEOUT(s.statusText(), QStringLiteral("state %1").arg(states),
                                  30000 * SanitizerBuild::timeFactor);
        sampler.stop();
        // The kernel's own peak too, which no sample can miss.
        peak = std::max(peak, statusBytes("VmHWM") - before);
        QCOMPARE(s.messages().size(), kMessages);
        QCOMPARE(s.messages().constFirst().text, QStringLiteral("first %1").arg(states));
        QCOMPARE(s.messages().constLast().text, QStringLiteral("last %1").arg(states));
        // The socket stayed up all along: nothing the PC sent was lost with a dropped one.
        QCOMPARE(words.value(3), QByteArray("1"));
        qInfo("%d states of %d messages; resident memory rose by at most %lld MB (one state %lld MB, "
              "bound %lld MB)",
              states, kMessages, peak >> 20, oneState >> 20, bound >> 20);
        QVERIFY2(SanitizerBuild::active || peak < bound, qPrintable(heldMessage()));
        pc.kill();
        pc.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TstOrloSocketFlood)
#include "tst_OrloSocketFlood.moc"
