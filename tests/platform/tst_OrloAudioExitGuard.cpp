// The exit guard skips the exit handlers registered before it (the audio library's racy teardown)
// and keeps the exit status and buffered output. Checked in a child process, since it ends the
// process.
#include "platform/OrloAudioExitGuard.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kChildMode[] = "OVALIN_EXIT_GUARD_CHILD";

void earlierHandler() {
    std::fputs("earlier handler ran\n", stdout);
}

void laterHandler() {
    std::fputs("later handler ran\n", stdout);
}

int childMain(bool arm) {
    std::atexit(earlierHandler);
    // Left in the buffer: stdout is a pipe here, so only a flush at exit brings it out.
    std::fputs("buffered line\n", stdout);
    if (arm) {
        OrloAudioExitGuard::arm();
    }
    std::atexit(laterHandler);
    return 7;
}

} // namespace

class tst_OrloAudioExitGuard : public QObject {
    Q_OBJECT

private slots:
    void skipsEarlierHandlersKeepsStatusAndOutput_data();
    void skipsEarlierHandlersKeepsStatusAndOutput();
};

void tst_OrloAudioExitGuard::skipsEarlierHandlersKeepsStatusAndOutput_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("earlierRuns");
    QTest::newRow("armed") << QStringLiteral("arm") << false;
    QTest::newRow("not armed") << QStringLiteral("plain") << true;
}

void tst_OrloAudioExitGuard::skipsEarlierHandlersKeepsStatusAndOutput() {
    QFETCH(QString, mode);
    QFETCH(bool, earlierRuns);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildMode), mode);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 7);
    const QByteArray out = child.readAllStandardOutput();
    QVERIFY2(out.contains("buffered line\n"), out.constData());
    QVERIFY2(out.contains("later handler ran\n"), out.constData());
    QCOMPARE(out.contains("earlier handler ran\n"), earlierRuns);
}

int main(int argc, char **argv) {
    const QByteArray mode = qgetenv(kChildMode);
    if (!mode.isEmpty()) {
        return childMain(mode == "arm");
    }
    QCoreApplication app(argc, argv);
    tst_OrloAudioExitGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OrloAudioExitGuard.moc"
