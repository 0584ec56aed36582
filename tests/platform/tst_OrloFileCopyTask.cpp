// A file copied on a worker, whole or not at all: a copy over a file the user agreed to replace, a copy
// under a name not taken (never replacing one), and a slow copy (from a pipe) that is cancelled, or whose
// task goes away, leaves nothing behind and no worker running.
#include "SlowPipe.h"
#include "TestFiles.h"

#include "platform/OrloFileCopyTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <limits>

using Outcome = OrloFileCopyTask::Outcome;
using Target = OrloFileCopyTask::Target;

namespace {

using TestFiles::contentOf;
using TestFiles::writeFile;

Outcome copy(const QString &from, const QString &to, Target target, QString *copiedTo = nullptr) {
    const std::atomic<bool> cancelled{false};
    return OrloFileCopyTask::copyNow(from, to, target, cancelled, nullptr, copiedTo);
}

} // namespace

class tst_OrloFileCopyTask : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A saved copy is whole or not there: written beside the destination and renamed over it, never
    // over a folder, and nothing left behind by a copy that fails.
    void replaceCopy_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("copied");
        QTest::newRow("new file") << "report.pdf"
                                  << "out/copy.pdf" << true;
        QTest::newRow("replaces a file") << "report.pdf"
                                         << "out/old.pdf" << true;
        QTest::newRow("a folder's name") << "report.pdf"
                                         << "out/folder" << false;
        QTest::newRow("the file itself") << "report.pdf"
                                         << "report.pdf" << false;
        QTest::newRow("no source") << "missing.pdf"
                                   << "out/copy.pdf" << false;
        QTest::newRow("no such folder") << "report.pdf"
                                        << "out/missing/copy.pdf" << false;
        QTest::newRow("empty destination") << "report.pdf"
                                           << "" << false;
    }

    void replaceCopy() {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, copied);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out/folder")));
        QByteArray bytes(3 * (1 << 20) + 17, Qt::Uninitialized); // more than one chunk
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 % 251);
        const auto write = [&](const QString &name, const QByteArray &data) {
            QFile f(dir.filePath(name));
            return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
        };
        QVERIFY(write(QStringLiteral("report.pdf"), bytes));
        QVERIFY(write(QStringLiteral("out/old.pdf"), QByteArray("the old file, longer than nothing")));
        const QStringList before =
            QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        const QString to = destination.isEmpty() ? QString() : dir.filePath(destination);
        QCOMPARE(copy(dir.filePath(source), to, Target::Replace) == Outcome::Copied, copied);

        QStringList after = QDir(dir.filePath(QStringLiteral("out")))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QStringList expected = before;
        if (copied && !expected.contains(QFileInfo(to).fileName()))
            expected.append(QFileInfo(to).fileName());
        expected.sort();
        after.sort();
        QCOMPARE(after, expected); // no temporary file left beside it
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("out/folder"))).isDir());
        QFile f(dir.filePath(QStringLiteral("report.pdf")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        if (copied) {
            QFile out(to);
            QVERIFY(out.open(QIODevice::ReadOnly));
            QCOMPARE(out.readAll(), bytes);
        }
    }

    // "Open" hands a copy in the user's folder under the file's name, or a numbered one when that is
    // taken: a file already there (which the user may have edited) is never replaced.
    void newNameNeverReplaces() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath(QStringLiteral("ovalin_file_f1_report.pdf"));
        QVERIFY(writeFile(source, "from the PC"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Downloads")));
        const QString downloads = dir.filePath(QStringLiteral("Downloads"));
        QVERIFY(writeFile(downloads + QStringLiteral("/report (1).pdf"), "the user's edit"));

        QStringList landed;
        for (int i = 0; i < 3; ++i) {
            QString to;
            QCOMPARE(copy(source, downloads + QStringLiteral("/report.pdf"), Target::NewName, &to),
                     Outcome::Copied);
            landed << QFileInfo(to).fileName();
            QCOMPARE(contentOf(to), QByteArray("from the PC"));
        }
        QCOMPARE(landed, (QStringList{QStringLiteral("report.pdf"), QStringLiteral("report (2).pdf"),
                                      QStringLiteral("report (3).pdf")}));
        QCOMPARE(contentOf(downloads + QStringLiteral("/report (1).pdf")), QByteArray("the user's edit"));
        QCOMPARE(QDir(downloads).entryList(QDir::Files | QDir::Hidden).size(), 4); // nothing else left

        // A folder of that name is a taken name too; a missing folder fails with nothing written.
        QVERIFY(QDir(downloads).mkpath(QStringLiteral("notes")));
        QString to;
        QCOMPARE(copy(source, downloads + QStringLiteral("/notes"), Target::NewName, &to), Outcome::Copied);
        QCOMPARE(QFileInfo(to).fileName(), QStringLiteral("notes (1)"));
        QCOMPARE(copy(source, dir.filePath(QStringLiteral("missing/report.pdf")), Target::NewName),
                 Outcome::Failed);
    }

    void numberedNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("numbered");
        QTest::newRow("first keeps the name") << "Trip report.pdf" << 0 << "Trip report.pdf";
        QTest::newRow("before the last suffix") << "Trip report.pdf" << 2 << "Trip report (2).pdf";
        QTest::newRow("two suffixes") << "logs.tar.gz" << 1 << "logs.tar (1).gz";
        QTest::newRow("no suffix") << "README" << 1 << "README (1)";
        QTest::newRow("all suffix") << ".bashrc" << 1 << ".bashrc (1)";
    }

    void numberedNames() {
        QFETCH(QString, name);
        QFETCH(int, n);
        QFETCH(QString, numbered);
        QCOMPARE(OrloFileCopyTask::numberedName(name, n), numbered);
    }

    // A slow copy runs on its worker while this thread goes on; a cancel, or the task going away, ends
    // it with nothing left where it was going, and its worker ends.
    void slowCopyCancelledOrAbandoned_data() {
        QTest::addColumn<bool>("newName");
        QTest::addColumn<bool>("abandon");
        QTest::newRow("save, cancelled") << false << false;
        QTest::newRow("open, cancelled") << true << false;
        QTest::newRow("save, task destroyed") << false << true;
        QTest::newRow("open, task destroyed") << true << true;
    }

    void slowCopyCancelledOrAbandoned() {
        QFETCH(bool, newName);
        QFETCH(bool, abandon);
        const Target target = newName ? Target::NewName : Target::Replace;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(writeFile(out + QStringLiteral("/copy.bin"), "the user's file"));
        SlowPipe pipe(dir.filePath(QStringLiteral("pipe")));
        QVERIFY(pipe.isValid());
        pipe.feed(std::numeric_limits<qint64>::max());

        auto task = std::make_unique<OrloFileCopyTask>(pipe.path, out + QStringLiteral("/copy.bin"), target);
        QSignalSpy finished(task.get(), &OrloFileCopyTask::finished);
        task->start();
        QVERIFY(task->isRunning());
        QCOMPARE(task->progress(), -1.0); // a pipe has no size
        QTRY_VERIFY(pipe.fed.load() > 256 * 1024);
        QCOMPARE(OrloFileCopyTask::runningWorkers(), 1);
        if (abandon) {
            task.reset();
        } else {
            task->cancel();
            QTRY_COMPARE(finished.size(), 1);
            QCOMPARE(finished.first().first().value<Outcome>(), Outcome::Cancelled);
            QVERIFY(!task->isRunning());
            QCOMPARE(task->copiedTo(), QString());
        }
        QTRY_COMPARE(OrloFileCopyTask::runningWorkers(), 0);
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("copy.bin")});
        QCOMPARE(contentOf(out + QStringLiteral("/copy.bin")), QByteArray("the user's file"));
    }

    // A copy that ends reports where it landed and that it is whole.
    void slowCopyFinishes() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SlowPipe pipe(dir.filePath(QStringLiteral("pipe")));
        QVERIFY(pipe.isValid());
        pipe.feed(40 * 16 * 1024);
        OrloFileCopyTask task(pipe.path, dir.filePath(QStringLiteral("copy.bin")), Target::NewName);
        QSignalSpy finished(&task, &OrloFileCopyTask::finished);
        task.start();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<Outcome>(), Outcome::Copied);
        QCOMPARE(task.copiedTo(), dir.filePath(QStringLiteral("copy.bin")));
        QCOMPARE(contentOf(task.copiedTo()), QByteArray(40 * 16 * 1024, 'p'));
        QCOMPARE(OrloFileCopyTask::runningWorkers(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_OrloFileCopyTask)
#include "tst_OrloFileCopyTask.moc"
