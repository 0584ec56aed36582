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
#include <QTemporaryDir>
#include <QtTest>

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
