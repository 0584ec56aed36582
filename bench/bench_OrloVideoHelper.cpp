// Compressing a 10 s 1080p clip for upload, against the ffmpeg command line doing the same work
// (same encoder, preset, quality, scaler and container flags) on the same clip in the same run.
// The figure that matters is the ratio printed at the end: ours / command line, lower is better.

#include "store/conversation/OrloVideoHelper.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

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

void ovalinCompress(benchmark::State &state, bool highClarity) {
    for (auto _ : state) {
        const auto out =
            OrloVideoHelper::compressVideoForUploadBlocking(QUrl::fromLocalFile(g_source), highClarity);
        if (!out || out->toLocalFile() == g_source) {
            state.SkipWithError("compression fell back to the source");
            break;
        }
        state.PauseTiming();
        QFile::remove(out->toLocalFile());
        state.ResumeTiming();
    }
}

void cliCompress(benchmark::State &state, bool highClarity) {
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
    for (auto _ : state) {
        if (!runFfmpeg(args)) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.PauseTiming();
        QFile::remove(out);
        state.ResumeTiming();
    }
}

void BM_Compress1080p_HighClarity_Ovalin(benchmark::State &s) {
    ovalinCompress(s, true);
}
void BM_Compress1080p_HighClarity_FfmpegCli(benchmark::State &s) {
    cliCompress(s, true);
}
void BM_Compress1080pTo720p_Ovalin(benchmark::State &s) {
    ovalinCompress(s, false);
}
void BM_Compress1080pTo720p_FfmpegCli(benchmark::State &s) {
    cliCompress(s, false);
}

// Alternate ours and the reference so that machine load affects both alike.
BENCHMARK(BM_Compress1080p_HighClarity_FfmpegCli)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_Compress1080p_HighClarity_Ovalin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Compress1080pTo720p_FfmpegCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Compress1080pTo720p_Ovalin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Prints as usual and keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    QMap<QString, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (!r.error_occurred && r.iterations > 0)
                seconds[QString::fromStdString(r.benchmark_name())] =
                    r.real_accumulated_time / double(r.iterations);
        }
    }
};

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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char *ours, const char *cli) {
        const double a = reporter.seconds.value(QString::fromLatin1(ours) + "/iterations:3/real_time");
        const double b = reporter.seconds.value(QString::fromLatin1(cli) + "/iterations:3/real_time");
        if (a > 0 && b > 0)
            std::printf("ratio %-40s %.3f (ours %.0f ms, command line %.0f ms; goal <= 1.0)\n", ours, a / b,
                        a * 1000, b * 1000);
    };
    ratio("BM_Compress1080p_HighClarity_Ovalin", "BM_Compress1080p_HighClarity_FfmpegCli");
    ratio("BM_Compress1080pTo720p_Ovalin", "BM_Compress1080pTo720p_FfmpegCli");
    benchmark::Shutdown();
    return 0;
}
