#pragma once

// A measuring hook for the start benchmark (bench/bench_OrloWindowStart.cpp): with
// OVALIN_FIRST_FRAME_PROBE set, the first frame that reaches the screen prints one line to standard output
//
//   first-frame cpu_us=<processor time of the whole process> hwm_kb=<peak resident set> rss_kb=<resident set>
//               phases_us=<name>:<microseconds since the first mark>,...,frame:<...>
//
// and, when the variable is "exit", the program then ends. mark() notes when a step of the start is done
// (the first mark is the start of main); the line lists them in order, the first frame last. Header-only, so
// that the minimal reference window of the benchmark uses exactly the same hook without linking the program's
// core.

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace OrloFirstFrameProbe {

inline long long monotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
}

struct Marks {
    std::mutex lock;
    std::vector<std::pair<std::string, long long>> at; // name, monotonic microseconds
};

inline Marks &marks() {
    static Marks m;
    return m;
}

// Notes that the step `name` of the start is done, when the hook is armed.
inline void mark(const char *name) {
    static const bool armed = qEnvironmentVariableIsSet("OVALIN_FIRST_FRAME_PROBE");
    if (!armed) {
        return;
    }
    const long long now = monotonicUs();
    const std::lock_guard<std::mutex> guard(marks().lock);
    marks().at.emplace_back(name, now);
}

// "name:us,name:us,...": each mark, then `last` now, as microseconds since the first mark.
inline std::string phasesSinceFirstMark(const char *last) {
    const long long now = monotonicUs();
    const std::lock_guard<std::mutex> guard(marks().lock);
    const long long origin = marks().at.empty() ? now : marks().at.front().second;
    std::string text;
    for (const auto &[name, at] : marks().at) {
        text += name + ':' + std::to_string(at - origin) + ',';
    }
    return text + last + ':' + std::to_string(now - origin);
}

inline long long statusKb(const QByteArray &status, const char *field) {
    const qsizetype at = status.indexOf(field);
    if (at < 0) {
        return -1;
    }
    qsizetype i = at + qsizetype(qstrlen(field));
    while (i < status.size() && (status.at(i) == ':' || status.at(i) == ' ' || status.at(i) == '\t')) {
        ++i;
    }
    long long kb = 0;
    while (i < status.size() && status.at(i) >= '0' && status.at(i) <= '9') {
        kb = kb * 10 + (status.at(i++) - '0');
    }
    return kb;
}

// Arms the hook on window when the variable is set; does nothing otherwise.
inline void install(QQuickWindow *window) {
    if (!window || !qEnvironmentVariableIsSet("OVALIN_FIRST_FRAME_PROBE")) {
        return;
    }
    const bool quit = qEnvironmentVariable("OVALIN_FIRST_FRAME_PROBE") == QLatin1String("exit");
    auto *done = new std::atomic_bool(false);
    QObject::connect(window, &QObject::destroyed, [done] { delete done; });
    // Direct: on the threaded render loop the swap happens on the render thread, and the report must
    // not wait for the GUI thread to be free.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [done, quit] {
            if (done->exchange(true)) {
                return;
            }
            const std::string phases = phasesSinceFirstMark("frame");
            timespec cpu{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
            QFile file(QStringLiteral("/proc/self/status"));
            const QByteArray status = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            std::printf("first-frame cpu_us=%lld hwm_kb=%lld rss_kb=%lld phases_us=%s\n",
                        static_cast<long long>(cpu.tv_sec) * 1000000LL + cpu.tv_nsec / 1000,
                        statusKb(status, "VmHWM"), statusKb(status, "VmRSS"), phases.c_str());
            std::fflush(stdout);
            if (quit) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                          Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
}

} // namespace OrloFirstFrameProbe
