#include "platform/OrloPrivateTempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcPrivateTemp, "ovalin.files", QtWarningMsg)

bool fail(QString *error, const QString &message) {
    qCDebug(lcPrivateTemp) << message;
    if (error) {
        *error = message;
    }
    return false;
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

bool OrloPrivateTempDir::ensure(const QString &dir, QString *error) {
    return ensure(dir, geteuid(), error);
}

bool OrloPrivateTempDir::ensure(const QString &dir, uid_t owner, QString *error) {
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir)) {
        return fail(error, QStringLiteral("no folder of the user's own for temporary files"));
    }
    const QString parent = QFileInfo(dir).absolutePath();
    if (!QDir().mkpath(parent)) {
        return fail(error, QStringLiteral("cannot create %1").arg(parent));
    }
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return fail(error, QStringLiteral("cannot create %1: %2").arg(dir, systemError(errno)));
    }
    // lstat: a link standing in for the folder is seen as a link, never as what it points at.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        return fail(error, QStringLiteral("cannot read %1: %2").arg(dir, systemError(errno)));
    }
    if (S_ISLNK(st.st_mode)) {
        return fail(
            error,
            QStringLiteral("%1 is a symbolic link, not a folder of the user's own; remove it").arg(dir));
    }
    if (!S_ISDIR(st.st_mode)) {
        return fail(error, QStringLiteral("%1 is not a folder; remove it").arg(dir));
    }
    if (st.st_uid != owner) {
        return fail(error, QStringLiteral("%1 belongs to another user (uid %2); remove it")
                               .arg(dir)
                               .arg(qulonglong(st.st_uid)));
    }
    if ((st.st_mode & 07777) != 0700) {
        // Ours, but open to others: narrowed through the folder itself (no link can stand in between).
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return fail(error, QStringLiteral("cannot open %1: %2").arg(dir, systemError(errno)));
        }
        struct stat opened {};
        const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev &&
                          opened.st_ino == st.st_ino && opened.st_uid == owner;
        const bool narrowed = same && ::fchmod(fd, 0700) == 0;
        const int code = errno;
        ::close(fd);
        if (!narrowed) {
            return fail(error, QStringLiteral("cannot make %1 private: %2").arg(dir, systemError(code)));
        }
    }
    return true;
}

QString OrloPrivateTempDir::path(QString *error) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        fail(error, QStringLiteral("no cache folder for temporary files (is HOME set?)"));
        return {};
    }
    const QString dir = cache + QStringLiteral("/ovalin/tmp");
    return ensure(dir, error) ? dir : QString();
}

QString OrloPrivateTempDir::filePath(const QString &name, QString *error) {
    const QString dir = path(error);
    if (dir.isEmpty() || name.isEmpty()) {
        return {};
    }
    return dir + QLatin1Char('/') + name;
}

bool OrloPrivateTempDir::writeFileAtomically(const QString &path, const QByteArray &bytes) {
    const QFileInfo target(path);
    // QTemporaryFile opens with O_CREAT | O_EXCL and mode 0600 under a random name.
    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.ovalin_part_XXXXXX"));
    if (!part.open()) {
        return false;
    }
    if (part.write(bytes) != bytes.size() || !part.flush()) {
        return false; // the part file goes with `part`
    }
    // rename() replaces whatever entry has the name, a link included, without following it.
    if (::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        return false;
    }
    part.setAutoRemove(false);
    return true;
}

int OrloPrivateTempDir::clean() {
    const QString dir = path();
    if (dir.isEmpty()) {
        return 0;
    }
    int left = 0;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        bool removed = false;
        if (entry.isDir() && !entry.isSymLink()) {
            removed = QDir(entry.filePath()).removeRecursively(); // does not follow links inside
        } else {
            // unlink: a link goes itself (also one whose target is gone), its target stays.
            removed = ::unlink(QFile::encodeName(entry.filePath()).constData()) == 0;
        }
        left += removed ? 0 : 1;
    }
    return left;
}
