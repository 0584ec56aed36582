// The window's start and its memory, against the least a Qt Quick window can be (bench/reference:
// one Rectangle in a window of the same size), both measured in the same run on a private X server, as
// a desktop draws them. Xvfb offers no direct rendering: the reference draws with Qt's default there
// (OpenGL, emulated by Mesa's llvmpipe), the program with the software renderer it chooses on such a
// server. QT_QUICK_BACKEND=software in the environment puts both on the software renderer;
// QSG_RHI_BACKEND=opengl both on OpenGL.
//
//   BM_StartWarm  10 interleaved pairs after one unmeasured pair: wall time from starting the process to
//                 its first frame on screen, its processor time and its peak memory by then (medians);
//                 x_wall, x_cpu and x_peak are the program's figures as multiples of the reference's.
//                 The split goes to stderr: when each step of the start was done (the marks of
//                 app/OrloFirstFrameProbe.h), as medians in ms since main, and the time before main;
//                 then, from 5 more untimed starts of each with Qt's scene-graph timing on, how the
//                 first frame's time divides on the render thread (sync, render, swap).
//   BM_StartCold  the same with the files each program maps evicted from the page cache before every
//                 start (posix_fadvise; pages that other running programs map stay). OVALIN_BENCH_COLD=0
//                 skips it.
//   BM_IdleMemory resident and proportional set 10 s after the first frame, the program paired to
//                 ovalin-fake-pc (started here on 127.0.0.1) showing its 500-message conversation;
//                 medians of 3 pairs. The split of the program's memory by mapping goes to stderr.
//
// OVALIN_BENCH_WINDOW=<path> measures that window program instead of the one built beside it.
//
// Needs the keyring of scripts/test-env.sh (scripts/bench.sh runs inside it) and Xvfb; without Xvfb the
// programs run on the offscreen platform and the figures say less.

#include "OrloBenchMain.h"

#include "platform/OrloKeychainSecureStore.h"
#include "platform/OrloSecureStore.h"
#include "records/OrloPrefs.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kPairs = 10;
constexpr int kIdlePairs = 3;
constexpr int kIdleMs = 10000;
constexpr const char *kToken = "bench-start-token";

OrloBenchDisplay *g_display = nullptr;

// OVALIN_BENCH_WINDOW measures another build of the window program (a copy kept from before a change)
// against the same reference.
QString windowProgram() {
    const QString other = qEnvironmentVariable("OVALIN_BENCH_WINDOW");
    return other.isEmpty() ? QStringLiteral(OVALIN_WINDOW_PROGRAM) : other;
}
QString referenceProgram() {
    return QStringLiteral(OVALIN_MINIMAL_WINDOW);
}

// The fake PC, the program's settings and its token in the keyring.
struct Fixture {
    QTemporaryDir dir;
    QProcess pc;
    QByteArray pcOutput;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString error;

    Fixture() {
        if (qEnvironmentVariable("OVALIN_TEST_KEYRING") != QLatin1String("1")) {
            error = QStringLiteral("needs the throw-away keyring of scripts/test-env.sh");
            return;
        }
        QObject::connect(&pc, &QProcess::readyReadStandardOutput, &pc,
                         [this] { pcOutput += pc.readAllStandardOutput(); });
        pc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        pc.start(QStringLiteral(OVALIN_FAKE_PC_PROGRAM),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--token"),
                  QString::fromLatin1(kToken), QStringLiteral("--no-remote"), QStringLiteral("--reply-delay"),
                  QStringLiteral("0"), QStringLiteral("--long-conversation"), QStringLiteral("500")});
        const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
        QString base;
        QElapsedTimer t;
        t.start();
        while (base.isEmpty() && t.elapsed() < 30000 && pc.state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            const auto m = listening.match(QString::fromUtf8(pcOutput));
            if (m.hasMatch()) {
                base = m.captured(1);
            }
        }
        if (base.isEmpty()) {
            error = QStringLiteral("ovalin-fake-pc did not start");
            return;
        }
        // Paired the way the pairing screen pairs, into the program's own settings file and keyring item.
        const QString config = dir.filePath(QStringLiteral("config"));
        {
            QSettings settings(config + QStringLiteral("/Ovalin/Ovalin.conf"), QSettings::IniFormat);
            OrloKeychainSecureStore keychain;
            OrloPrefs prefs(&settings, &keychain);
            keychain.waitForIdle(10000);
            prefs.setLangOverride(QStringLiteral("en"));
            prefs.saveManualPairing(QStringLiteral("Bench PC"), base, QString(), QString::fromLatin1(kToken),
                                    QString(), QStringLiteral("fake-pc-1"));
            keychain.waitForIdle(10000);
            settings.sync();
            if (keychain.readBlocking(QLatin1String(OrloPrefs::kAuthToken), 10000).value !=
                QLatin1String(kToken)) {
                error = QStringLiteral("could not write the token into the keyring");
                return;
            }
        }
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        if (!g_display || !g_display->ok()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
    }
    ~Fixture() {
        pc.kill();
        pc.waitForFinished(5000);
    }

    // How many times the fake PC has served a conversation's state.
    int statesServed() const { return int(pcOutput.count("/api/orlo/state ")); }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

struct Start {
    bool ok = false;
    double wallMs = 0;
    double cpuMs = 0;
    double peakMb = 0;
    QList<std::pair<QString, double>> phasesMs; // step, ms since main; the first frame last
};

double median(QList<double> values) {
    if (values.isEmpty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

long long fieldOf(const QByteArray &text, const QByteArray &name) {
    const QRegularExpression re(QString::fromLatin1(name) + QStringLiteral("=(\\d+)"));
    const auto m = re.match(QString::fromLatin1(text));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// "phases_us=main:0,app:21000,...,frame:265000" as (step, ms) pairs.
QList<std::pair<QString, double>> phasesOf(const QByteArray &text) {
    QList<std::pair<QString, double>> phases;
    const auto m = QRegularExpression(QStringLiteral("phases_us=(\\S+)")).match(QString::fromLatin1(text));
    if (!m.hasMatch()) {
        return phases;
    }
    for (const QString &item : m.captured(1).split(QLatin1Char(','))) {
        const qsizetype colon = item.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const double us = colon > 0 ? item.mid(colon + 1).toDouble(&ok) : 0;
        if (ok) {
            phases.append({item.left(colon), us / 1000.0});
        }
    }
    return phases;
}

// The steps' medians in the order the program reached them, then the time from starting the process
// to main (the wall time less the first frame's time since main).
QString splitOf(const QList<Start> &starts) {
    QStringList order;
    QHash<QString, QList<double>> at;
    QList<double> beforeMain;
    for (const Start &s : starts) {
        for (const auto &[name, ms] : s.phasesMs) {
            if (!order.contains(name)) {
                order.append(name);
            }
            at[name].append(ms);
        }
        if (!s.phasesMs.isEmpty() && s.phasesMs.constLast().first == QLatin1String("frame")) {
            beforeMain.append(s.wallMs - s.phasesMs.constLast().second);
        }
    }
    QString text;
    for (const QString &name : std::as_const(order)) {
        text += QStringLiteral(" %1 %2").arg(name).arg(median(at.value(name)), 0, 'f', 1);
    }
    return text + QStringLiteral("; before main %1").arg(median(beforeMain), 0, 'f', 1);
}

// Starts a program with the hook armed and runs the event loop until its first frame is reported (or
// it ends, or a minute passes). The process is left running.
// With `logging` set, those Qt logging rules are on and the program's standard error is kept in the process
// for the caller to read.
bool waitForFirstFrame(QProcess &p, const QString &program, const QString &probe, QByteArray *line,
                       double *wallMs, const QString &logging = QString()) {
    QProcessEnvironment env = fixture().env;
    env.insert(QStringLiteral("OVALIN_FIRST_FRAME_PROBE"), probe);
    if (!logging.isEmpty()) {
        env.insert(QStringLiteral("QT_LOGGING_RULES"), logging);
    }
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    if (logging.isEmpty()) {
        p.setStandardErrorFile(QProcess::nullDevice());
    }
    QByteArray out;
    QEventLoop loop;
    QElapsedTimer clock;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &loop, [&] {
        out += p.readAllStandardOutput();
        if (out.contains("first-frame") && out.contains('\n')) {
            *wallMs = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    clock.start();
    p.start(program, {});
    loop.exec();
    QObject::disconnect(&p, nullptr, &loop, nullptr);
    *line = out;
    return out.contains("first-frame");
}

void endProcess(QProcess &p) {
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(p.state() == QProcess::Running ? 10000 : 0)) {
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
}

Start startOnce(const QString &program) {
    Start s;
    QProcess p;
    QByteArray line;
    s.ok = waitForFirstFrame(p, program, QStringLiteral("exit"), &line, &s.wallMs);
    s.cpuMs = double(fieldOf(line, "cpu_us")) / 1000.0;
    s.peakMb = double(fieldOf(line, "hwm_kb")) / 1024.0;
    s.phasesMs = phasesOf(line);
    endProcess(p);
    return s;
}

// The first frame that the render thread really drew (the one before it, with the window not ready
// yet, takes 0 ms), as Qt's scene graph times it: {sync, render, swap} in ms; empty when none is found.
QList<double> firstFrameTimes(const QByteArray &log) {
    static const QRegularExpression frame(
        QStringLiteral("frame rendered in (\\d+)ms, sync=(\\d+), render=(\\d+), swap=(\\d+)"));
    auto it = frame.globalMatch(QString::fromLocal8Bit(log));
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1).toInt() > 0) {
            return {m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4).toDouble()};
        }
    }
    return {};
}

// Where the first frame's time goes on the render thread: starts of their own, apart from the timed ones,
// as the logging they need costs time too. "sync 17 render 3 swap 21" (medians), or why there is none.
QString renderSplitOf(const QString &program, int starts) {
    QList<double> sync, render, swap;
    for (int i = 0; i < starts; ++i) {
        QProcess p;
        QByteArray line;
        double wall = 0;
        const bool ok = waitForFirstFrame(p, program, QStringLiteral("exit"), &line, &wall,
                                          QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));
        endProcess(p);
        const QList<double> t = ok ? firstFrameTimes(p.readAllStandardError()) : QList<double>();
        if (t.size() == 3) {
            sync.append(t.at(0));
            render.append(t.at(1));
            swap.append(t.at(2));
        }
    }
    if (sync.isEmpty()) {
        return QStringLiteral("no timed frame (the scene graph runs no render thread here)");
    }
    return QStringLiteral("sync %1 render %2 swap %3")
        .arg(median(sync), 0, 'f', 1)
        .arg(median(render), 0, 'f', 1)
        .arg(median(swap), 0, 'f', 1);
}

// The regular files a process maps (its program, libraries, fonts, caches).
QStringList mappedFiles(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QSet<QString> files;
    if (maps.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = maps.readAll().split('\n');
        for (const QByteArray &l : lines) {
            const qsizetype slash = l.indexOf(" /");
            if (slash > 0 && !l.endsWith("(deleted)")) {
                files.insert(QString::fromLocal8Bit(l.mid(slash + 1)));
            }
        }
    }
    return files.values();
}

QStringList filesOf(const QString &program) {
    static QHash<QString, QStringList> known;
    if (!known.contains(program)) {
        QProcess p;
        QByteArray line;
        double wall = 0;
        if (waitForFirstFrame(p, program, QStringLiteral("1"), &line, &wall)) {
            known.insert(program, mappedFiles(p.processId()));
        }
        p.terminate();
        endProcess(p);
    }
    return known.value(program);
}

void evict(const QStringList &files) {
    for (const QString &f : files) {
        const int fd = ::open(f.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
}

void runPairs(benchmark::State &state, bool cold) {
    if (!fixture().error.isEmpty()) {
        state.SkipWithError(qPrintable(fixture().error));
        return;
    }
    const QString own = windowProgram();
    const QString ref = referenceProgram();
    QStringList ownFiles, refFiles;
    if (cold) {
        ownFiles = filesOf(own);
        refFiles = filesOf(ref);
    } else {
        // One unmeasured pair: the first start after a build also fills the caches.
        startOnce(ref);
        startOnce(own);
    }
    QList<Start> ownStarts, refStarts;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            // Interleaved, taking turns at going first, so a change in the machine's load hits both.
            for (int k = 0; k < 2; ++k) {
                const bool ownTurn = (i + k) % 2 == 1;
                if (cold) {
                    sync();
                    evict(ownTurn ? ownFiles : refFiles);
                }
                const Start s = startOnce(ownTurn ? own : ref);
                if (!s.ok) {
                    state.SkipWithError(ownTurn ? "the window reported no first frame"
                                                : "the reference reported no first frame");
                    return;
                }
                (ownTurn ? ownStarts : refStarts).append(s);
            }
        }
    }
    const auto of = [](const QList<Start> &starts, double Start::*field) {
        QList<double> values;
        for (const Start &s : starts) {
            values.append(s.*field);
        }
        return median(values);
    };
    const double ownWall = of(ownStarts, &Start::wallMs), refWall = of(refStarts, &Start::wallMs);
    const double ownCpu = of(ownStarts, &Start::cpuMs), refCpu = of(refStarts, &Start::cpuMs);
    const double ownPeak = of(ownStarts, &Start::peakMb), refPeak = of(refStarts, &Start::peakMb);
    state.counters["wall_ms"] = ownWall;
    state.counters["ref_wall_ms"] = refWall;
    state.counters["x_wall"] = ownWall / refWall;
    state.counters["cpu_ms"] = ownCpu;
    state.counters["ref_cpu_ms"] = refCpu;
    state.counters["x_cpu"] = ownCpu / refCpu;
    state.counters["peak_mb"] = ownPeak;
    state.counters["ref_peak_mb"] = refPeak;
    state.counters["x_peak"] = ownPeak / refPeak;
    std::fprintf(stderr, "%s start, ms since main (medians):\n  window   %s\n  reference%s\n",
                 cold ? "cold" : "warm", qPrintable(splitOf(ownStarts)), qPrintable(splitOf(refStarts)));
    if (!cold) {
        constexpr int kSplitStarts = 5;
        const QString ownSplit = renderSplitOf(own, kSplitStarts);
        const QString refSplit = renderSplitOf(ref, kSplitStarts);
        std::fprintf(stderr,
                     "first frame on the render thread, ms (medians of %d more starts):\n  window    %s\n"
                     "  reference %s\n",
                     kSplitStarts, qPrintable(ownSplit), qPrintable(refSplit));
    }
}

void BM_StartWarm(benchmark::State &state) {
    runPairs(state, false);
}

void BM_StartCold(benchmark::State &state) {
    if (qEnvironmentVariable("OVALIN_BENCH_COLD") == QLatin1String("0")) {
        state.SkipWithError("cold starts switched off (OVALIN_BENCH_COLD=0)");
        return;
    }
    runPairs(state, true);
}

// Resident and proportional set by mapping: the heap and anonymous memory, then each file.
QString splitByMapping(qint64 pid, double *rssMb, double *pssMb) {
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return {};
    }
    struct Sum {
        long long rss = 0;
        long long pss = 0;
    };
    QHash<QString, Sum> sums;
    QString current;
    long long totalRss = 0, totalPss = 0;
    const QRegularExpression header(QStringLiteral("^[0-9a-f]+-[0-9a-f]+ \\S+ \\S+ \\S+ \\S+\\s*(.*)$"));
    const QList<QByteArray> lines = smaps.readAll().split('\n');
    for (const QByteArray &raw : lines) {
        const QString l = QString::fromLocal8Bit(raw);
        if (l.startsWith(QLatin1String("Rss:")) || l.startsWith(QLatin1String("Pss:"))) {
            const long long kb =
                l.section(QLatin1Char(':'), 1).trimmed().section(QLatin1Char(' '), 0, 0).toLongLong();
            if (l.startsWith(QLatin1String("Rss:"))) {
                sums[current].rss += kb;
                totalRss += kb;
            } else {
                sums[current].pss += kb;
                totalPss += kb;
            }
            continue;
        }
        const auto m = header.match(l);
        if (m.hasMatch()) {
            const QString name = m.captured(1).trimmed();
            current = name.isEmpty() ? QStringLiteral("[anonymous]") : name.section(QLatin1Char('/'), -1);
        }
    }
    *rssMb = double(totalRss) / 1024.0;
    *pssMb = double(totalPss) / 1024.0;
    QList<std::pair<QString, Sum>> sorted;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        sorted.append({it.key(), it.value()});
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const auto &a, const auto &b) { return a.second.rss > b.second.rss; });
    QString text = QStringLiteral("  %1 MB resident, %2 MB proportional, %3 mappings; the largest:\n")
                       .arg(*rssMb, 0, 'f', 1)
                       .arg(*pssMb, 0, 'f', 1)
                       .arg(sorted.size());
    for (qsizetype i = 0; i < std::min<qsizetype>(16, sorted.size()); ++i) {
        text += QStringLiteral("    %1 MB rss %2 MB pss  %3\n")
                    .arg(double(sorted[i].second.rss) / 1024.0, 6, 'f', 1)
                    .arg(double(sorted[i].second.pss) / 1024.0, 6, 'f', 1)
                    .arg(sorted[i].first);
    }
    return text;
}

struct Idle {
    bool ok = false;
    double rssMb = 0;
    double pssMb = 0;
    QString split;
};

Idle idleOnce(const QString &program, bool needsConversation) {
    Idle r;
    QProcess p;
    QByteArray line;
    double wall = 0;
    const int statesBefore = fixture().statesServed();
    if (waitForFirstFrame(p, program, QStringLiteral("1"), &line, &wall)) {
        QEventLoop loop;
        QTimer::singleShot(kIdleMs, &loop, &QEventLoop::quit);
        loop.exec();
        r.split = splitByMapping(p.processId(), &r.rssMb, &r.pssMb);
        r.ok =
            p.state() == QProcess::Running && (!needsConversation || fixture().statesServed() > statesBefore);
    }
    p.terminate();
    endProcess(p);
    return r;
}

void BM_IdleMemory(benchmark::State &state) {
    if (!fixture().error.isEmpty()) {
        state.SkipWithError(qPrintable(fixture().error));
        return;
    }
    QList<double> ownRss, ownPss, refRss, refPss;
    for (auto _ : state) {
        for (int i = 0; i < kIdlePairs; ++i) {
            const Idle ref = idleOnce(referenceProgram(), false);
            const Idle own = idleOnce(windowProgram(), true);
            if (!ref.ok || !own.ok) {
                state.SkipWithError(!own.ok ? "the window did not start, or never asked the fake PC for the "
                                              "conversation"
                                            : "the reference did not start");
                return;
            }
            if (i == 0) {
                std::fprintf(stderr,
                             "ovalin-window, idle:\n%s"
                             "reference window, idle:\n%s",
                             qPrintable(own.split), qPrintable(ref.split));
            }
            ownRss.append(own.rssMb);
            ownPss.append(own.pssMb);
            refRss.append(ref.rssMb);
            refPss.append(ref.pssMb);
        }
    }
    state.counters["rss_mb"] = median(ownRss);
    state.counters["ref_rss_mb"] = median(refRss);
    state.counters["x_rss"] = median(ownRss) / median(refRss);
    state.counters["pss_mb"] = median(ownPss);
    state.counters["ref_pss_mb"] = median(refPss);
    state.counters["x_pss"] = median(ownPss) / median(refPss);
}

} // namespace

BENCHMARK(BM_StartWarm)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StartCold)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_IdleMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv) {
    OrloBenchDisplay display;
    g_display = &display;
    return orloBenchMainOnDisplay<QCoreApplication>(argc, argv, display,
                                                    "the windows run offscreen, without OpenGL");
}
