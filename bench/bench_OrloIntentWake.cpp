// "ovalin wake" against the fake PC, from start to exit, paired through the keyring of the session. The
// counter "x_reference" is its time as a multiple of a minimal core application that reads the same
// keychain item and makes the same POST (bench/reference), measured in the same run. Needs the keyring
// of scripts/test-env.sh (scripts/bench.sh runs inside it): it writes the program's own keychain item.

#include "FakePc.h"

#include "platform/OrloKeychainSecureStore.h"
#include "records/OrloPrefs.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
    QTemporaryDir dir;
    FakePc pc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString error;

    Fixture() {
        if (qEnvironmentVariable("OVALIN_TEST_KEYRING") != QLatin1String("1")) {
            error = QStringLiteral("needs the throw-away keyring of scripts/test-env.sh");
            return;
        }
        pc.start();
        pc.setReply(QStringLiteral("POST"), QStringLiteral("/api/orlo/wake"),
                    FakePc::Reply::json({{"ok", true}}));
        const QString config = dir.filePath(QStringLiteral("config"));
        QSettings settings(config + QStringLiteral("/Ovalin/Ovalin.conf"), QSettings::IniFormat);
        settings.setValue(QLatin1String(OrloPrefs::kLanUrl), pc.baseUrl());
        settings.setValue(QLatin1String(OrloPrefs::kLangOverride), QStringLiteral("en"));
        settings.sync();
        OrloKeychainSecureStore keychain;
        bool written = false;
        keychain.write(QLatin1String(OrloPrefs::kAuthToken), QStringLiteral("bench-token"),
                       [&](bool ok) { written = ok; });
        keychain.waitForIdle(10000);
        if (!written) {
            error = QStringLiteral("could not write the token into the keyring");
        }
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

// Runs the program to its end with the event loop going (the fake PC answers from this thread).
bool runToEnd(const QString &program, const QStringList &args) {
    QProcess p;
    p.setProcessEnvironment(fixture().env);
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    p.start(program, args);
    loop.exec();
    return p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
           p.readAllStandardOutput() == "Wake PC Screen\n";
}

double &referenceSeconds() {
    static double s = 0;
    return s;
}

double measure(benchmark::State &state, const QString &program, const QStringList &args) {
    if (!fixture().error.isEmpty()) {
        state.SkipWithError(qPrintable(fixture().error));
        return 0;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool ok = runToEnd(program, args);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("the run did not print the wake text");
            break;
        }
    }
    return state.iterations() ? seconds / double(state.iterations()) : 0;
}

void BM_WakeReference(benchmark::State &state) {
    referenceSeconds() = measure(state, QStringLiteral(OVALIN_WAKE_REFERENCE), {});
}

void BM_OvalinWake(benchmark::State &state) {
    const double own = measure(state, QStringLiteral(OVALIN_BINARY_DIR "/ovalin"), {QStringLiteral("wake")});
    if (referenceSeconds() > 0 && own > 0) {
        state.counters["x_reference"] = own / referenceSeconds();
    }
}

// The program loaded and ended without doing anything ("wake --help"): how much of the wake is the
// loading of the whole program rather than the action itself.
void BM_OvalinLoadOnly(benchmark::State &state) {
    if (!fixture().error.isEmpty()) {
        state.SkipWithError(qPrintable(fixture().error));
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(fixture().env);
        const auto start = Clock::now();
        p.start(QStringLiteral(OVALIN_BINARY_DIR "/ovalin"),
                {QStringLiteral("wake"), QStringLiteral("--help")});
        p.waitForFinished(30000);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (referenceSeconds() > 0) {
        state.counters["x_reference"] = seconds / double(state.iterations()) / referenceSeconds();
    }
}

} // namespace

BENCHMARK(BM_WakeReference)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_OvalinWake)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_OvalinLoadOnly)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
