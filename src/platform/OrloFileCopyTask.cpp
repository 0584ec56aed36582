#include "platform/OrloFileCopyTask.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Small enough that a cancel is seen soon on a slow device, large enough to cost nothing on a fast one.
constexpr qint64 kBlock = 256 * 1024;
constexpr int kMaxNumberedNames = 1000;
constexpr int kProgressPollMs = 100;

std::atomic<int> g_runningWorkers{0};

// Copies in to out block by block; false on a read or write error, or once cancelled.
bool pump(QIODevice &in, QIODevice &out, const std::atomic<bool> &cancelled, std::atomic<qint64> *done) {
    QByteArray block(kBlock, Qt::Uninitialized);
    qint64 written = 0;
    for (;;) {
        if (cancelled.load()) {
            return false;
        }
        const qint64 n = in.read(block.data(), kBlock);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true; // the end (a pipe: its writer closed it)
        }
        if (out.write(block.constData(), n) != n) {
            return false;
        }
        written += n;
        if (done) {
            done->store(written);
        }
    }
}

// 0, or the errno of the failure: EEXIST when the name is taken. Never replaces a file.
int renameNoReplace(const QString &from, const QString &to) {
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    // A file system without the flag (NFS, for one): a hard link fails on a taken name as well.
    if (::link(src.constData(), dst.constData()) == 0) {
        ::unlink(src.constData());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP) {
        return errno;
    }
    // Nor links (FAT on a USB stick): look, then rename; only another program racing us could lose.
    struct stat st {};
    if (::lstat(dst.constData(), &st) == 0) {
        return EEXIST;
    }
    return ::rename(src.constData(), dst.constData()) == 0 ? 0 : errno;
}

} // namespace

struct OrloFileCopyTask::Shared {
    std::atomic<bool> cancelled{false};
    std::atomic<qint64> done{0};
    qint64 total = -1;
    // Written by the worker before it ends; read after its end.
    Outcome outcome = Outcome::Failed;
    QString copiedTo;
};

OrloFileCopyTask::OrloFileCopyTask(QString source, QString destination, Target target, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_destination(std::move(destination)), m_target(target) {}

OrloFileCopyTask::~OrloFileCopyTask() {
    if (m_shared) {
        m_shared->cancelled = true;
    }
}

void OrloFileCopyTask::start() {
    if (m_running) {
        return;
    }
    m_shared = std::make_shared<Shared>();
    const QFileInfo from(m_source);
    m_shared->total = from.isFile() ? from.size() : -1;
    m_running = true;
    m_lastDone = -1;
    m_copiedTo.clear();
    QThread *worker = QThread::create(
        [shared = m_shared, source = m_source, destination = m_destination, target = m_target] {
            shared->outcome =
                copyNow(source, destination, target, shared->cancelled, &shared->done, &shared->copiedTo);
            g_runningWorkers.fetch_sub(1);
        });
    worker->setObjectName(QStringLiteral("OrloFileCopy"));
    // The worker outlives this task when the task goes first: it then ends alone and deletes itself.
    connect(worker, &QThread::finished, this, &OrloFileCopyTask::workerEnded);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (!m_poll) {
        m_poll = new QTimer(this);
        m_poll->setInterval(kProgressPollMs);
        connect(m_poll, &QTimer::timeout, this, [this] {
            const qint64 done = m_shared ? m_shared->done.load() : 0;
            if (done != m_lastDone) {
                m_lastDone = done;
                emit progressChanged();
            }
        });
    }
    g_runningWorkers.fetch_add(1);
    worker->start();
    m_poll->start();
    emit progressChanged();
}

void OrloFileCopyTask::cancel() {
    if (m_shared) {
        m_shared->cancelled = true;
    }
}

double OrloFileCopyTask::progress() const {
    if (!m_shared || m_shared->total < 0) {
        return -1.0;
    }
    if (m_shared->total == 0) {
        return m_running ? 0.0 : 1.0;
    }
    return std::min(1.0, double(m_shared->done.load()) / double(m_shared->total));
}

void OrloFileCopyTask::workerEnded() {
    m_running = false;
    if (m_poll) {
        m_poll->stop();
    }
    const Outcome outcome = m_shared->cancelled.load() && m_shared->outcome != Outcome::Copied
                                ? Outcome::Cancelled
                                : m_shared->outcome;
    m_copiedTo = outcome == Outcome::Copied ? m_shared->copiedTo : QString();
    emit progressChanged();
    emit finished(outcome);
}

int OrloFileCopyTask::runningWorkers() {
    return g_runningWorkers.load();
}

QString OrloFileCopyTask::numberedName(const QString &fileName, int n) {
    if (n <= 0) {
        return fileName;
    }
    // "report.pdf" gives "report (1).pdf"; a name that is all suffix (".bashrc") or has none keeps it whole.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString number = QStringLiteral(" (%1)").arg(n);
    return dot > 0 ? fileName.left(dot) + number + fileName.mid(dot) : fileName + number;
}

OrloFileCopyTask::Outcome OrloFileCopyTask::copyNow(const QString &source, const QString &destination,
                                                    Target target, const std::atomic<bool> &cancelled,
                                                    std::atomic<qint64> *done, QString *copiedTo) {
    const QFileInfo from(source);
    const QFileInfo to(destination);
    QFile in(source);
    if (source.isEmpty() || destination.isEmpty() || from.isDir() || from == to ||
        !in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return Outcome::Failed;
    }
    const auto stopped = [&cancelled] {
        return cancelled.load() ? Outcome::Cancelled : Outcome::Failed;
    };
    if (target == Target::Replace) {
        QSaveFile out(destination); // written beside, renamed over the destination by commit()
        if (!out.open(QIODevice::WriteOnly)) {
            return Outcome::Failed;
        }
        if (!pump(in, out, cancelled, done) || cancelled.load()) {
            out.cancelWriting();
            return stopped();
        }
        if (!out.commit()) {
            return Outcome::Failed;
        }
        if (copiedTo) {
            *copiedTo = destination;
        }
        return Outcome::Copied;
    }

    // QTemporaryFile: created exclusively, readable by the user only, removed unless it is kept.
    QTemporaryFile part(to.absolutePath() + QStringLiteral("/.ovalin_part_XXXXXX"));
    if (!part.open()) {
        return Outcome::Failed;
    }
    if (!pump(in, part, cancelled, done) || cancelled.load()) {
        return stopped();
    }
    if (!part.flush() || ::fsync(part.handle()) != 0) {
        return Outcome::Failed;
    }
    part.close();
    for (int n = 0; n < kMaxNumberedNames; ++n) {
        const QString candidate = to.absolutePath() + QLatin1Char('/') + numberedName(to.fileName(), n);
        const int error = renameNoReplace(part.fileName(), candidate);
        if (error == 0) {
            part.setAutoRemove(false);
            if (copiedTo) {
                *copiedTo = candidate;
            }
            return Outcome::Copied;
        }
        if (error != EEXIST) {
            return Outcome::Failed;
        }
    }
    return Outcome::Failed;
}
