#include "platform/OrloPrivateTempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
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

constexpr char kRunPrefix[] = "run_";
constexpr char kLockSuffix[] = ".lock";
constexpr qint64 kStaleSeconds = 24 * 60 * 60;

// This process's folder and the lock that keeps it from other copies' starts.
struct Session {
    QString base;
    QString dir;
    std::unique_ptr<QLockFile> lock;
};

QMutex &sessionMutex() {
    static QMutex mutex;
    return mutex;
}

Session &session() {
    static Session own;
    return own;
}

QString randomName() {
    const quint64 bits = QRandomGenerator::system()->generate64();
    return QStringLiteral("%1").arg(bits, 16, 16, QLatin1Char('0'));
}

bool olderThanADay(const QString &path, const QDateTime &now) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    return now.toSecsSinceEpoch() - qint64(st.st_mtim.tv_sec) > kStaleSeconds;
}

// A link goes itself (also one whose target is gone), its target stays; a folder goes with what it
// holds, links inside removed, not followed.
bool removeEntry(const QFileInfo &entry) {
    if (entry.isDir() && !entry.isSymLink()) {
        return QDir(entry.filePath()).removeRecursively();
    }
    return ::unlink(QFile::encodeName(entry.filePath()).constData()) == 0;
}

// Whether a lock was written under another host name. QLockFile takes such a lock as made here when it
// carries this machine's id, and then as stale once the boot or the process differs; but machines made
// from one image share /etc/machine-id, and a home on NFS is shared with them. Whether another host's
// copy still runs cannot be told from here.
bool namesAnotherHost(const QLockFile &lock) {
    qint64 pid = 0;
    QString host;
    QString app;
    return lock.getLockInfo(&pid, &host, &app) && !host.isEmpty() && host != QSysInfo::machineHostName();
}

// Removes a copy's folder (none for a lone lock) when its lock can be taken: no running copy holds it.
// QLockFile tells a lock of a process gone on this machine from one held; a lock of another host is
// held for as long as its file is there, whatever machine id it carries.
bool removeUnheld(const QString &dir, const QString &lockPath, const QDateTime &now) {
    QLockFile lock(lockPath);
    lock.setStaleLockTime(0);
    if (namesAnotherHost(lock)) {
        return false;
    }
    if (!lock.tryLock(0)) {
        // A lock file that says nothing (cut short by a crash) speaks for no running copy after a day.
        qint64 pid = 0;
        QString host;
        QString app;
        if (lock.error() != QLockFile::LockFailedError || lock.getLockInfo(&pid, &host, &app) ||
            !olderThanADay(lockPath, now) || ::unlink(QFile::encodeName(lockPath).constData()) != 0 ||
            !lock.tryLock(0)) {
            return false;
        }
    }
    const bool removed = dir.isEmpty() || removeEntry(QFileInfo(dir));
    lock.unlock(); // removes the lock file
    return removed;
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

QString OrloPrivateTempDir::basePath(QString *error) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        fail(error, QStringLiteral("no cache folder for temporary files (is HOME set?)"));
        return {};
    }
    const QString dir = cache + QStringLiteral("/ovalin/tmp");
    return ensure(dir, error) ? dir : QString();
}

QString OrloPrivateTempDir::path(QString *error) {
    const QString base = basePath(error);
    if (base.isEmpty()) {
        return {};
    }
    const QMutexLocker locker(&sessionMutex());
    Session &own = session();
    // A lock file gone (the cache folder cleared by hand) no longer keeps our folder from another
    // copy's start: a new folder and lock are taken then.
    if (own.base == base && own.lock && QFileInfo::exists(own.lock->fileName())) {
        return ensure(own.dir, error) ? own.dir : QString();
    }
    own = Session{};
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString name = QStringLiteral("%1%2").arg(QLatin1String(kRunPrefix), randomName());
        auto lock = std::make_unique<QLockFile>(base + QLatin1Char('/') + name + QLatin1String(kLockSuffix));
        lock->setStaleLockTime(0);
        // The lock first, then the folder: a start that sees the folder also sees it held.
        if (!lock->tryLock(0)) {
            continue;
        }
        const QString dir = base + QLatin1Char('/') + name;
        if (!ensure(dir, error)) {
            return {};
        }
        own = Session{base, dir, std::move(lock)};
        return dir;
    }
    fail(error, QStringLiteral("cannot lock a folder of its own in %1").arg(base));
    return {};
}

void OrloPrivateTempDir::endSession() {
    const QMutexLocker locker(&sessionMutex());
    session() = Session{};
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

int OrloPrivateTempDir::cleanStale(const QDateTime &now) {
    const QString base = basePath();
    if (base.isEmpty()) {
        return 0;
    }
    QString ownDir;
    {
        const QMutexLocker locker(&sessionMutex());
        ownDir = session().base == base ? session().dir : QString();
    }
    int left = 0;
    QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString name = entry.fileName();
        const bool runEntry = name.startsWith(QLatin1String(kRunPrefix)) && !entry.isSymLink();
        if (!ownDir.isEmpty() &&
            (entry.filePath() == ownDir || entry.filePath() == ownDir + QLatin1String(kLockSuffix))) {
            ++left;
        } else if (runEntry && name.endsWith(QLatin1String(kLockSuffix))) {
            // A lock whose folder is gone goes once nobody holds it; one with a folder goes with it.
            const QString dir = entry.filePath().chopped(int(qstrlen(kLockSuffix)));
            if (!QFileInfo::exists(dir) && !removeUnheld(QString(), entry.filePath(), now)) {
                ++left;
            }
        } else if (runEntry && entry.isDir()) {
            left +=
                removeUnheld(entry.filePath(), entry.filePath() + QLatin1String(kLockSuffix), now) ? 0 : 1;
        } else if (olderThanADay(entry.filePath(), now)) {
            left += removeEntry(entry) ? 0 : 1;
        } else {
            ++left;
        }
    }
    return left;
}

void OrloPrivateTempDir::cleanStaleInBackground(std::function<void(int left)> done) {
    // A thread of its own, not the shared pool: on a network home that hangs, the clean-up may never
    // return, and the pool's threads read the PC's large answers and frames.
    QThread *thread = QThread::create([done = std::move(done)] {
        const int left = cleanStale();
        if (done) {
            done(left);
        }
    });
    thread->setObjectName(QStringLiteral("OrloTempClean"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
}
