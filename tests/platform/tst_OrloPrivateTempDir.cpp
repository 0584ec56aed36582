// The program's own temporary folder: made private, refused when it is a link, someone else's or no
// folder at all, written without ever following a link planted in it, and emptied without following
// links out of it.
#include "platform/OrloPrivateTempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

QByteArray contentOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class tst_OrloPrivateTempDir : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;

    QString cache() const { return m_home->filePath(QStringLiteral("cache")); }
    QString folder() const { return cache() + QStringLiteral("/ovalin/tmp"); }

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache()));
    }

    void madePrivateInTheCacheFolder() {
        QString error;
        const QString dir = OrloPrivateTempDir::path(&error);
        QCOMPARE(dir, folder());
        QVERIFY(error.isEmpty());
        QVERIFY(QFileInfo(dir).isDir());
        QCOMPARE(modeOf(dir), mode_t(0700));
        QCOMPARE(QFileInfo(dir).ownerId(), uint(geteuid()));
        QCOMPARE(OrloPrivateTempDir::filePath(QStringLiteral("a.txt")), dir + QStringLiteral("/a.txt"));
        // Never the shared temporary folder.
        QVERIFY(!dir.startsWith(QDir::tempPath() + QLatin1Char('/')) ||
                m_home->path().startsWith(QDir::tempPath()));
    }

    void ourFolderOpenToOthersIsNarrowed() {
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(::chmod(QFile::encodeName(folder()).constData(), 0777) == 0);
        QCOMPARE(OrloPrivateTempDir::path(), folder());
        QCOMPARE(modeOf(folder()), mode_t(0700));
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

    void cleanEmptiesWithoutFollowingLinks() {
        const QString dir = OrloPrivateTempDir::path();
        QVERIFY(!dir.isEmpty());
        const QString outside = m_home->filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
        QVERIFY(writeFile(dir + QStringLiteral("/ovalin_stage_A_report.pdf"), "old"));
        QVERIFY(writeFile(dir + QStringLiteral("/.ovalin_part_x1y2z3"), "half"));
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/sub/deeper")));
        QVERIFY(writeFile(dir + QStringLiteral("/sub/deeper/f"), "old"));
        QVERIFY(QFile::link(outside, dir + QStringLiteral("/link-to-outside")));
        QVERIFY(QFile::link(outside, dir + QStringLiteral("/sub/link-inside")));
        QVERIFY(QFile::link(m_home->filePath(QStringLiteral("gone")), dir + QStringLiteral("/dangling")));

        QCOMPARE(OrloPrivateTempDir::clean(), 0);
        QVERIFY(QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        QCOMPARE(contentOf(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
        QCOMPARE(modeOf(dir), mode_t(0700));
    }

    void cleanTouchesNothingThroughALinkedFolder() {
        const QString outside = m_home->filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
        QVERIFY(QDir().mkpath(cache() + QStringLiteral("/ovalin")));
        QVERIFY(QFile::link(outside, folder()));
        QCOMPARE(OrloPrivateTempDir::clean(), 0);
        QCOMPARE(contentOf(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
    }
};

QTEST_GUILESS_MAIN(tst_OrloPrivateTempDir)
#include "tst_OrloPrivateTempDir.moc"
