// The program's own temporary folder: made private, refused when it is a link, someone else's or no
// folder at all, written without ever following a link planted in it, and cleared at start of what no
// running copy holds (another copy's folder stays, also one of a copy that is another process), without
// following links out of it.
#include "TestFiles.h"

#include "platform/OrloPrivateTempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TestFiles::contentOf;
using TestFiles::writeFile;

mode_t modeOf(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// Sets an entry's modification time (a link's own, not its target's) this many hours back.
bool age(const QString &path, int hours) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - hours * 3600;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

constexpr char kHoldArgument[] = "--hold-temp-folder";

// Another copy of the program, in a process of its own: it takes its folder, writes into it, says
// where, and holds it until told to end (stdin closed) or killed.
struct OtherCopy {
    QProcess process;
    QString folder;

    bool start(const QString &cache) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kHoldArgument)});
        if (!process.waitForStarted() || !process.waitForReadyRead(10000)) {
            return false;
        }
        folder = QString::fromLocal8Bit(process.readLine()).trimmed();
        return QFileInfo::exists(folder + QStringLiteral("/take.wav"));
    }
    void crash() {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished();
    }
    ~OtherCopy() {
        process.closeWriteChannel();
        process.waitForFinished();
    }
};

int holdTempFolder() {
    const QString folder = OrloPrivateTempDir::path();
    if (folder.isEmpty() || !writeFile(folder + QStringLiteral("/take.wav"), "a voice take")) {
        return 1;
    }
    std::cout << folder.toStdString() << std::endl;
    std::string line;
    std::getline(std::cin, line); // until stdin closes
    return 0;
}

} // namespace

class tst_OrloPrivateTempDir : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;

    QString cache() const { return m_home->filePath(QStringLiteral("cache")); }
    QString folder() const { return cache() + QStringLiteral("/ovalin/tmp"); }
    QStringList entries() const {
        QStringList names =
            QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache()));
    }
    void cleanup() { OrloPrivateTempDir::endSession(); }

    void madePrivateInTheCacheFolder() {
        QString error;
        const QString dir = OrloPrivateTempDir::path(&error);
        // A folder of this process's own inside the cache's, held by a lock beside it.
        QCOMPARE(QFileInfo(dir).absolutePath(), folder());
        QVERIFY(QFileInfo(dir).fileName().startsWith(QStringLiteral("run_")));
        QCOMPARE(OrloPrivateTempDir::basePath(), folder());
        QCOMPARE(entries(), (QStringList{QFileInfo(dir).fileName(), QFileInfo(dir).fileName() + ".lock"}));
        QCOMPARE(OrloPrivateTempDir::path(), dir); // the same for the life of the process
        QVERIFY(error.isEmpty());
        for (const QString &d : {dir, folder()}) {
            QVERIFY(QFileInfo(d).isDir());
            QCOMPARE(modeOf(d), mode_t(0700));
            QCOMPARE(QFileInfo(d).ownerId(), uint(geteuid()));
        }
        QCOMPARE(OrloPrivateTempDir::filePath(QStringLiteral("a.txt")), dir + QStringLiteral("/a.txt"));
        // Never the shared temporary folder.
        QVERIFY(!dir.startsWith(QDir::tempPath() + QLatin1Char('/')) ||
                m_home->path().startsWith(QDir::tempPath()));
    }

    void ourFolderOpenToOthersIsNarrowed() {
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(::chmod(QFile::encodeName(folder()).constData(), 0777) == 0);
        const QString dir = OrloPrivateTempDir::path();
        QCOMPARE(QFileInfo(dir).absolutePath(), folder());
        QCOMPARE(modeOf(folder()), mode_t(0700));
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
        QCOMPARE(OrloPrivateTempDir::path(), dir);
        QCOMPARE(modeOf(dir), mode_t(0700));
    }

    void refused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("symbolic link to a folder") << "link"
                                                   << "symbolic link";
        QTest::newRow("dangling symbolic link") << "dangling"
                                                << "symbolic link";
        QTest::newRow("a file") << "file"
                                << "not a folder";
    }

    void refused() {
        // Whatever stands at the folder's name that is not a folder of the user's own is refused with a
        // message, and nothing is written through it.
        QFETCH(QString, kind);
        QFETCH(QString, says);
        const QString elsewhere = m_home->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QDir().mkpath(cache() + QStringLiteral("/ovalin")));
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, folder()));
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(m_home->filePath(QStringLiteral("nowhere")), folder()));
        } else {
            QVERIFY(writeFile(folder(), "x"));
        }
        QString error;
        QCOMPARE(OrloPrivateTempDir::path(&error), QString());
        QVERIFY2(error.contains(says), qPrintable(error));
        QVERIFY(error.contains(folder()));
        QCOMPARE(OrloPrivateTempDir::filePath(QStringLiteral("a.txt")), QString());
        QVERIFY(QDir(elsewhere).isEmpty());
        QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("nowhere"))));
    }

    void someoneElsesFolderRefused() {
        QVERIFY(QDir().mkpath(folder()));
        QString error;
        QVERIFY(!OrloPrivateTempDir::ensure(folder(), geteuid() + 1, &error));
        QVERIFY2(error.contains(QStringLiteral("another user")), qPrintable(error));
        if (geteuid() != 0) {
            return; // only root can hand a folder to another account for real
        }
        QVERIFY(::chown(QFile::encodeName(folder()).constData(), 65534, 65534) == 0);
        QCOMPARE(OrloPrivateTempDir::path(&error), QString());
        QVERIFY2(error.contains(QStringLiteral("another user")), qPrintable(error));
    }

    void writeNeverFollowsAPlantedLink() {
        const QString dir = OrloPrivateTempDir::path();
        QVERIFY(!dir.isEmpty());
        const QString victim = m_home->filePath(QStringLiteral("profile"));
        QVERIFY(writeFile(victim, "the user's own file"));
        const QString name = dir + QStringLiteral("/ovalin_file_f1_0123456789ab_notes.txt");
        QVERIFY(QFile::link(victim, name));

        QVERIFY(OrloPrivateTempDir::writeFileAtomically(name, "from the PC"));
        QCOMPARE(contentOf(victim), QByteArray("the user's own file"));
        QVERIFY(!QFileInfo(name).isSymLink());
        QCOMPARE(contentOf(name), QByteArray("from the PC"));
        QCOMPARE(modeOf(name), mode_t(0600));
        // Nothing half-written is left beside it.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QFileInfo(name).fileName()});
    }

    void writeIntoAMissingFolderFails() {
        QVERIFY(
            !OrloPrivateTempDir::writeFileAtomically(m_home->filePath(QStringLiteral("missing/a.txt")), "x"));
    }

    // What older versions left straight in the folder goes once older than a day, links removed, not
    // followed; younger entries stay (another copy of such a version may still use them).
    void staleEntriesClearedWithoutFollowingLinks() {
        QVERIFY(QDir().mkpath(folder()));
        const QString dir = folder();
        const QString outside = m_home->filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
        QVERIFY(writeFile(dir + QStringLiteral("/ovalin_stage_A_report.pdf"), "old"));
        QVERIFY(writeFile(dir + QStringLiteral("/.ovalin_part_x1y2z3"), "half"));
        QVERIFY(writeFile(dir + QStringLiteral("/ovalin_file_f1_fresh.pdf"), "in use"));
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/sub/deeper")));
        QVERIFY(writeFile(dir + QStringLiteral("/sub/deeper/f"), "old"));
        QVERIFY(QFile::link(outside, dir + QStringLiteral("/link-to-outside")));
        QVERIFY(QFile::link(outside, dir + QStringLiteral("/sub/link-inside")));
        QVERIFY(QFile::link(m_home->filePath(QStringLiteral("gone")), dir + QStringLiteral("/dangling")));
        for (const char *old :
             {"ovalin_stage_A_report.pdf", ".ovalin_part_x1y2z3", "sub", "link-to-outside", "dangling"}) {
            QVERIFY(age(dir + QLatin1Char('/') + QLatin1String(old), 25));
        }
        QVERIFY(age(outside, 25));

        QCOMPARE(OrloPrivateTempDir::cleanStale(), 1);
        QCOMPARE(entries(), QStringList{QStringLiteral("ovalin_file_f1_fresh.pdf")});
        QCOMPARE(contentOf(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
        QCOMPARE(modeOf(dir), mode_t(0700));
        // A day later it goes too.
        QCOMPARE(OrloPrivateTempDir::cleanStale(QDateTime::currentDateTimeUtc().addSecs(25 * 3600)), 0);
        QCOMPARE(entries(), QStringList());
    }

    void cleanTouchesNothingThroughALinkedFolder() {
        const QString outside = m_home->filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
        QVERIFY(QDir().mkpath(cache() + QStringLiteral("/ovalin")));
        QVERIFY(QFile::link(outside, folder()));
        QCOMPARE(OrloPrivateTempDir::cleanStale(QDateTime::currentDateTimeUtc().addDays(30)), 0);
        QCOMPARE(contentOf(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
    }

    // A start clears what no running copy holds, whatever its age, and nothing a running copy holds,
    // whatever its age: its own folder, another copy's (another process, here or on another machine
    // with a home on NFS). A copy that ended or crashed holds nothing.
    void startKeepsWhatRunningCopiesHold() {
        const QString own = OrloPrivateTempDir::path();
        QVERIFY(writeFile(own + QStringLiteral("/ovalin_stage_B_upload.pdf"), "staged"));
        OtherCopy other;
        QVERIFY2(other.start(cache()), qPrintable(other.process.readAllStandardError()));
        OtherCopy crashed;
        QVERIFY(crashed.start(cache()));
        crashed.crash();
        // A lock file from a crash that says nothing.
        QVERIFY(QDir().mkpath(folder() + QStringLiteral("/run_cut")));
        QVERIFY(writeFile(folder() + QStringLiteral("/run_cut.lock"), ""));
        // A lock without its folder.
        QVERIFY(writeFile(folder() + QStringLiteral("/run_lone.lock"), ""));
        QVERIFY(QFileInfo::exists(crashed.folder));
        const QDateTime later = QDateTime::currentDateTimeUtc().addDays(3);

        // Twice, as two starts would.
        for (int start = 0; start < 2; ++start) {
            OrloPrivateTempDir::cleanStale(later);
            QCOMPARE(contentOf(own + QStringLiteral("/ovalin_stage_B_upload.pdf")), QByteArray("staged"));
            QCOMPARE(contentOf(other.folder + QStringLiteral("/take.wav")), QByteArray("a voice take"));
            QVERIFY(QFileInfo::exists(other.folder + QStringLiteral(".lock")));
            QVERIFY(!QFileInfo::exists(crashed.folder));
            QVERIFY(!QFileInfo::exists(crashed.folder + QStringLiteral(".lock")));
            QVERIFY(!QFileInfo::exists(folder() + QStringLiteral("/run_cut")));
            QVERIFY(!QFileInfo::exists(folder() + QStringLiteral("/run_cut.lock")));
            QVERIFY(!QFileInfo::exists(folder() + QStringLiteral("/run_lone.lock")));
        }

        // This copy ends: its folder is cleared by the next start; the other copy's still stays.
        OrloPrivateTempDir::endSession();
        OrloPrivateTempDir::cleanStale();
        QVERIFY(!QFileInfo::exists(own));
        QCOMPARE(contentOf(other.folder + QStringLiteral("/take.wav")), QByteArray("a voice take"));
        const QString next = OrloPrivateTempDir::path();
        QVERIFY(!next.isEmpty() && next != own);
        QStringList expected{QFileInfo(other.folder).fileName(), QFileInfo(other.folder).fileName() + ".lock",
                             QFileInfo(next).fileName(), QFileInfo(next).fileName() + ".lock"};
        expected.sort();
        QCOMPARE(entries(), expected);
    }

    // A lock names its host, this machine's id and boot, and a process. Machines made from one image
    // share the machine id: a lock of another host is kept whatever id, boot or process it names (that
    // host clears it once its copy has ended); one of this host goes when its boot or process is gone.
    void locksOfOtherHostsStay_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("machineId");
        QTest::addColumn<QString>("boot");
        QTest::addColumn<QString>("process");
        QTest::addColumn<bool>("kept");
        const QString here = QSysInfo::machineHostName();
        const QString other = here + QStringLiteral("-twin");
        const QString id = QString::fromLatin1(QSysInfo::machineUniqueId());
        const QString boot = QString::fromLatin1(QSysInfo::bootUniqueId());
        const QString otherBoot = QStringLiteral("00000000-1111-2222-3333-444444444444");
        QTest::newRow("another host, this machine id, another boot")
            << other << id << otherBoot << "gone" << true;
        QTest::newRow("another host, this machine id, this boot, process not running here")
            << other << id << boot << "gone" << true;
        QTest::newRow("another host, this machine id, this boot, its process id another program's here")
            << other << id << boot << "reused" << true;
        QTest::newRow("another host, another machine id")
            << other << "0123456789abcdef0123456789abcdef" << otherBoot << "gone" << true;
        QTest::newRow("another host, no ids") << other << ""
                                              << ""
                                              << "gone" << true;
        QTest::newRow("this host, another boot") << here << id << otherBoot << "gone" << false;
        QTest::newRow("this host, this boot, process gone") << here << id << boot << "gone" << false;
        QTest::newRow("this host, its process id another program's")
            << here << id << boot << "reused" << false;
        QTest::newRow("this host, no ids, process gone") << here << ""
                                                         << ""
                                                         << "gone" << false;
        QTest::newRow("no host name, process gone") << ""
                                                    << ""
                                                    << ""
                                                    << "gone" << false;
    }

    void locksOfOtherHostsStay() {
        QFETCH(QString, host);
        QFETCH(QString, machineId);
        QFETCH(QString, boot);
        QFETCH(QString, process);
        QFETCH(bool, kept);
        QVERIFY2(!QSysInfo::machineUniqueId().isEmpty() && !QSysInfo::bootUniqueId().isEmpty(),
                 "this machine has an id and a boot id");
        // A process id no process has here (beyond any pid_max), or this test's own, which runs another
        // program than the lock names.
        const qint64 pid =
            process == QLatin1String("gone") ? qint64(0x7ffffff0) : QCoreApplication::applicationPid();
        QVERIFY(QDir().mkpath(folder() + QStringLiteral("/run_twin")));
        QVERIFY(writeFile(folder() + QStringLiteral("/run_twin/take.wav"), "a voice take"));
        // As QLockFile writes it: process id, program, host name, machine id, boot id.
        const QByteArray lock = QByteArray::number(pid) + "\novalin-window\n" + host.toUtf8() + '\n' +
                                machineId.toLatin1() + '\n' + boot.toLatin1() + '\n';
        QVERIFY(writeFile(folder() + QStringLiteral("/run_twin.lock"), lock));
        // And a lone lock of the same kind.
        QVERIFY(writeFile(folder() + QStringLiteral("/run_lone.lock"), lock));

        // Twice, as two starts would, whatever the age.
        for (int start = 0; start < 2; ++start) {
            OrloPrivateTempDir::cleanStale(QDateTime::currentDateTimeUtc().addDays(3));
            QCOMPARE(contentOf(folder() + QStringLiteral("/run_twin/take.wav")),
                     kept ? QByteArray("a voice take") : QByteArray());
            QCOMPARE(QFileInfo::exists(folder() + QStringLiteral("/run_twin")), kept);
            QCOMPARE(contentOf(folder() + QStringLiteral("/run_twin.lock")), kept ? lock : QByteArray());
            QCOMPARE(QFileInfo::exists(folder() + QStringLiteral("/run_lone.lock")), kept);
        }
    }

    // The clean-up has a thread of its own: with every thread of the shared pool busy (reading large
    // answers, or stuck on a network home), it still runs and ends.
    void backgroundCleanNeedsNoPoolThread() {
        QVERIFY(QDir().mkpath(folder() + QStringLiteral("/run_gone")));
        // A copy on this host whose process is gone.
        QVERIFY(writeFile(folder() + QStringLiteral("/run_gone.lock"),
                          "2147483632\novalin-window\n" + QSysInfo::machineHostName().toUtf8() + '\n'));
        QThreadPool *pool = QThreadPool::globalInstance();
        QSemaphore release;
        QSemaphore busy;
        const int threads = pool->maxThreadCount();
        for (int i = 0; i < threads; ++i) {
            pool->start([&] {
                busy.release();
                release.acquire();
            });
        }
        QVERIFY(busy.tryAcquire(threads, 10000));
        std::atomic<int> left{-1};
        OrloPrivateTempDir::cleanStaleInBackground([&left](int n) { left.store(n); });
        const bool ended = QTest::qWaitFor([&] { return left.load() >= 0; }, 10000);
        release.release(threads);
        pool->waitForDone();
        QVERIFY(ended);
        QCOMPARE(left.load(), 0);
        QVERIFY(!QFileInfo::exists(folder() + QStringLiteral("/run_gone")));
    }
};

int main(int argc, char **argv) {
    if (argc == 2 && qstrcmp(argv[1], kHoldArgument) == 0) {
        QCoreApplication app(argc, argv);
        return holdTempFolder();
    }
    QCoreApplication app(argc, argv);
    tst_OrloPrivateTempDir test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OrloPrivateTempDir.moc"
