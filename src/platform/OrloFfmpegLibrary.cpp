/*
 * Loads the FFmpeg libraries at run time and fills one process-wide table of function pointers.
 * load() does the work once and publishes the outcome in an atomic flag; the table is copied into
 * place when it is complete, so a failure leaves it null. The define must stay ahead of the
 * include: with the redirect on, the names given to the resolving macro would expand into table
 * lookups and could no longer stand as member names.
 */
#define ORLO_FFMPEG_NO_REDIRECT
#include "platform/OrloFfmpegLibrary.h"

#include "platform/OrloKeptLibrary.h"

#include <QLibrary>
#include <QLoggingCategory>

#include <atomic>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcOrloFfmpeg, "ovalin.ffmpeg", QtCriticalMsg)

struct State {
    OrloFfmpegLibrary::Functions functions;
    bool loaded = false;
    QString error;
};

// A local static is built at first use, so it does not depend on the order in which globals are
// initialized.
State &state() {
    static State s;
    return s;
}

void loadOnce() {
    State &s = state();
    // By the major versions the program was built against: another major version is another interface.
    const std::pair<const char *, int> names[] = {
        {"avformat", LIBAVFORMAT_VERSION_MAJOR}, {"avcodec", LIBAVCODEC_VERSION_MAJOR},
        {"swscale", LIBSWSCALE_VERSION_MAJOR},   {"swresample", LIBSWRESAMPLE_VERSION_MAJOR},
        {"avutil", LIBAVUTIL_VERSION_MAJOR},
    };
    QList<QLibrary *> libraries;
    for (const auto &[name, major] : names) {
        // Kept for the life of the process: nothing unloads FFmpeg once it is in.
        QLibrary *library = OrloKeptLibrary::load(QString::fromLatin1(name), major, &s.error);
        if (!library) {
            qCWarning(lcOrloFfmpeg) << "cannot load FFmpeg:" << s.error;
            return;
        }
        libraries.append(library);
    }
    auto resolve = [&](const char *symbol) -> QFunctionPointer {
        // Tries the libraries in load order, so the list of functions need not say which library
        // holds which symbol.
        for (QLibrary *library : std::as_const(libraries)) {
            if (QFunctionPointer f = library->resolve(symbol))
                return f;
        }
        return nullptr;
    };
    OrloFfmpegLibrary::Functions f;
    bool complete = true;
// Goes on after a miss, so with several functions missing the error names the last of them.
#define ORLO_FFMPEG_RESOLVE(name)                                                                            \
    f.name = reinterpret_cast<decltype(f.name)>(resolve(#name));                                             \
    if (!f.name) {                                                                                           \
        complete = false;                                                                                    \
        s.error = QStringLiteral("FFmpeg has no function %1").arg(QLatin1String(#name));                     \
    }
    ORLO_FFMPEG_FUNCTIONS(ORLO_FFMPEG_RESOLVE)
#undef ORLO_FFMPEG_RESOLVE
    if (!complete) {
        qCWarning(lcOrloFfmpeg) << "cannot use FFmpeg:" << s.error;
        return;
    }
    s.functions = f;
    s.loaded = true;
}

std::once_flag g_once;
std::atomic_bool g_loaded{false};

} // namespace

bool OrloFfmpegLibrary::load() {
    std::call_once(g_once, [] {
        loadOnce();
        // Set after the table is filled, so a thread that reads true also sees the pointers. A
        // failed load is not tried again.
        g_loaded = state().loaded;
    });
    return g_loaded;
}

bool OrloFfmpegLibrary::isLoaded() {
    return g_loaded;
}

QString OrloFfmpegLibrary::errorString() {
    // Also empty before load() has run.
    return isLoaded() ? QString() : state().error;
}

const OrloFfmpegLibrary::Functions &OrloFfmpegLibrary::functions() {
    return state().functions;
}
