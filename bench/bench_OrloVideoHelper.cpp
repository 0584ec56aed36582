// Compressing a 10 s 1080p clip for upload, against the ffmpeg command line doing the same work
// (same encoder, preset, quality, scaler and container flags) on the same clip in the same run.
// The figure that matters is the "ratio" counter: ours / command line, lower is better (goal <= 1).

#include "store/conversation/OrloVideoHelper.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

QTemporaryDir *g_dir = nullptr;
QString g_ffmpeg;
QString g_source;

bool runFfmpeg(const QStringList &args) {
    QProcess p;
    p.start(g_ffmpeg, QStringList{"-y", "-nostdin", "-loglevel", "error"} + args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool makeSource() {
    g_source = g_dir->filePath(QStringLiteral("source_1080p.mp4"));
    // A moving test picture with AAC sound, like a phone recording after the picker handed it over.
    return runFfmpeg({"-f",        "lavfi",   "-i",       "testsrc2=size=1920x1080:rate=30:duration=10",
                      "-f",        "lavfi",   "-i",       "sine=frequency=440:duration=10",
                      "-c:v",      "libx264", "-preset",  "ultrafast",
                      "-crf",      "18",      "-pix_fmt", "yuv420p",
                      "-c:a",      "aac",     "-b:a",     "128k",
                      "-shortest", g_source});
}

bool ovalinOnce(bool highClarity) {
    const auto out =
        OrloVideoHelper::compressVideoForUploadBlocking(QUrl::fromLocalFile(g_source), highClarity);
    if (!out || out->toLocalFile() == g_source)
        return false;
    QFile::remove(out->toLocalFile());
    return true;
}

bool cliOnce(bool highClarity) {
    const QString out = g_dir->filePath(QStringLiteral("cli_out.mp4"));
    QStringList args{"-i",      g_source,  "-map",     "0:v:0", "-map", "0:a:0",    "-c:v",
                     "libx264", "-preset", "veryfast", "-crf",  "23",   "-pix_fmt", "yuv420p"};
    if (!highClarity)
        args << "-vf"
             << "scale=1280:720:flags=bicubic";
    args << "-c:a"
         << "copy"
         << "-movflags"
         << "+faststart" << out;
    const bool ok = runFfmpeg(args);
    QFile::remove(out);
    return ok;
}

double secondsOf(const std::function<bool()> &fn, bool *ok) {
    const auto t0 = std::chrono::steady_clock::now();
    *ok = fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration runs the command line and then ours on the same clip, back to back, so that the
// load of the machine weighs on both alike. The iteration time is ours; "ratio" is ours / command line.
void compareWithCli(benchmark::State &state, bool highClarity) {
    double ours = 0;
    double cli = 0;
    for (auto _ : state) {
        bool okCli = false;
        bool okOurs = false;
        cli += secondsOf([&] { return cliOnce(highClarity); }, &okCli);
        const double t = secondsOf([&] { return ovalinOnce(highClarity); }, &okOurs);
        if (!okCli || !okOurs) {
            state.SkipWithError(okCli ? "compression fell back to the source" : "ffmpeg failed");
            break;
        }
        ours += t;
        state.SetIterationTime(t);
    }
    if (cli > 0) {
        state.counters["ours_ms"] = benchmark::Counter(ours * 1000, benchmark::Counter::kAvgIterations);
        state.counters["cli_ms"] = benchmark::Counter(cli * 1000, benchmark::Counter::kAvgIterations);
        state.counters["ratio"] = ours / cli;
    }
}

void BM_Compress1080p_HighClarity_VsCli(benchmark::State &s) {
    compareWithCli(s, true);
}
void BM_Compress1080pTo720p_VsCli(benchmark::State &s) {
    compareWithCli(s, false);
}

BENCHMARK(BM_Compress1080p_HighClarity_VsCli)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_Compress1080pTo720p_VsCli)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (g_ffmpeg.isEmpty()) {
        std::fprintf(stderr, "ffmpeg is not installed; nothing to compare against\n");
        return 0;
    }
    QTemporaryDir dir;
    g_dir = &dir;
    if (!dir.isValid() || !makeSource()) {
        std::fprintf(stderr, "could not make the 1080p source clip\n");
        return 1;
    }
    qputenv("TMPDIR", QFile::encodeName(dir.path())); // our outputs land next to the source
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
