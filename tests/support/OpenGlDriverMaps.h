#pragma once

// Which OpenGL drivers a process has loaded, read from its mappings (/proc/<pid>/maps).
//
// Counted are the drivers' own libraries: Mesa's GLX and EGL vendor libraries, its DRI drivers, its
// gallium and glapi libraries and LLVM, and any other vendor's GLX or EGL library. The dispatch libraries
// (libGLX.so.0, libEGL.so.1, libOpenGL.so.0) are not: QtGui links them, and they load nothing by themselves.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace OpenGlDriverMaps {

inline QStringList driversIn(const QByteArray &maps) {
    QStringList found;
    for (const QByteArray &line : maps.split('\n')) {
        const qsizetype slash = line.lastIndexOf('/');
        const QByteArray file = slash < 0 ? QByteArray() : line.mid(slash + 1);
        if (file.startsWith("libGLX_") || file.startsWith("libEGL_") || file.startsWith("libLLVM") ||
            file.startsWith("libglapi") || file.startsWith("libgallium") || file.contains("_dri.so")) {
            const QString name = QString::fromUtf8(file);
            if (!found.contains(name)) {
                found.append(name);
            }
        }
    }
    return found;
}

// The mappings of a process ("self" for this one); empty when they cannot be read.
inline QByteArray mapsOf(const QString &pid = QStringLiteral("self")) {
    QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace OpenGlDriverMaps
