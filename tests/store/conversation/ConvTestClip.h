#pragma once

// Short real clips made with the ffmpeg tool, for store tests that need a video the compressor takes,
// and a way to hold compressions back. Header-only; tests include it and skip when the tool is missing.

#include "platform/OrloPrivateTempDir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

namespace ConvTestClip {

inline QString ffmpegTool() {
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

// A moving test picture with a tone, H.264/AAC in MP4. False when the tool is missing or failed.
inline bool make(const QString &out, const QString &size = QStringLiteral("320x240"),
                 const QString &seconds = QStringLiteral("2")) {
    const QString tool = ffmpegTool();
    if (tool.isEmpty()) {
        return false;
    }
    QProcess p;
    p.start(tool, {QStringLiteral("-y"),        QStringLiteral("-nostdin"),
                   QStringLiteral("-loglevel"), QStringLiteral("error"),
                   QStringLiteral("-f"),        QStringLiteral("lavfi"),
                   QStringLiteral("-i"),        QStringLiteral("testsrc2=s=%1:d=%2:r=25").arg(size, seconds),
                   QStringLiteral("-f"),        QStringLiteral("lavfi"),
                   QStringLiteral("-i"),        QStringLiteral("sine=f=440:d=%1").arg(seconds),
                   QStringLiteral("-c:v"),      QStringLiteral("libx264"),
                   QStringLiteral("-preset"),   QStringLiteral("ultrafast"),
                   QStringLiteral("-pix_fmt"),  QStringLiteral("yuv420p"),
                   QStringLiteral("-c:a"),      QStringLiteral("aac"),
                   QStringLiteral("-shortest"), out});
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Points the program's temporary folder (in the cache folder) at one of this test's own for its
// lifetime, so a test can see every compressed copy.
struct PrivateTemp {
    QTemporaryDir dir;
    QByteArray previous = qgetenv("XDG_CACHE_HOME");
    bool hadPrevious = qEnvironmentVariableIsSet("XDG_CACHE_HOME");

    PrivateTemp() { qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path())); }
    ~PrivateTemp() {
        if (hadPrevious) {
            qputenv("XDG_CACHE_HOME", previous);
        } else {
            qunsetenv("XDG_CACHE_HOME");
        }
    }
    PrivateTemp(const PrivateTemp &) = delete;
    PrivateTemp &operator=(const PrivateTemp &) = delete;

    QStringList uploadCopies() const {
        return QDir(OrloPrivateTempDir::path()).entryList({QStringLiteral("ovalin_upload_*")}, QDir::Files);
    }
};

// Holds the shared worker pool (where compressions run) until release(), so that a compression queued
// meanwhile starts only afterwards, whatever the machine's load.
struct PoolGate {
    QSemaphore gate;
    int previousMax = QThreadPool::globalInstance()->maxThreadCount();
    bool released = false;

    PoolGate() {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] { gate.acquire(); });
    }
    ~PoolGate() {
        release();
        QThreadPool::globalInstance()->setMaxThreadCount(previousMax);
    }
    PoolGate(const PoolGate &) = delete;
    PoolGate &operator=(const PoolGate &) = delete;

    void release() {
        if (!released) {
            released = true;
            gate.release();
        }
    }
};

} // namespace ConvTestClip
