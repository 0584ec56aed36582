// Opening a file with the desktop's program for it: what xdg-open's end says is what the caller hears.
// It fails (no program for the file's type: "x-terminal-emulator: not found"), succeeds, or still runs
// after the time-out because it waits for the program it started; a missing file starts nothing.
#include "TestFiles.h"

#include "platform/OrloUrlOpener.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

using TestFiles::contentOf;
using TestFiles::writeFile;

} // namespace

class tst_OrloUrlOpener : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_path;

    QString bin() const { return m_dir->filePath(QStringLiteral("bin")); }
    QString called() const { return m_dir->filePath(QStringLiteral("called")); }

    // An xdg-open that notes its arguments and then runs `body`.
    bool installOpener(const QByteArray &body) {
        const QString script = bin() + QStringLiteral("/xdg-open");
        return writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(called()) +
                                     "'\n" + body + "\n") &&
               QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(bin()));
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin()) + ':' + m_path);
    }
    void cleanup() { qputenv("PATH", m_path); }

    void openerEndDecides_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("opened");
        QTest::newRow("no program for the type")
            << QByteArray("echo 'x-terminal-emulator: not found' >&2\nexit 3") << false;
        QTest::newRow("killed") << QByteArray("kill -9 $$") << false;
        QTest::newRow("handed on") << QByteArray("exit 0") << true;
        QTest::newRow("waits for the program it started") << QByteArray("exec sleep 30") << true;
    }
    void openerEndDecides() {
        QFETCH(QByteArray, body);
        QFETCH(bool, opened);
        QVERIFY(installOpener(body));
        const QString file = m_dir->filePath(QStringLiteral("Trip report.pdf"));
        QVERIFY(writeFile(file, "pdf"));

        OrloUrlOpener opener;
        opener.setOpenFileTimeoutMs(1500);
        std::optional<bool> heard;
        int calls = 0;
        opener.openFile(file, this, [&](bool ok) {
            heard = ok;
            ++calls;
        });
        QVERIFY(!heard); // never before the opener has run
        QTRY_VERIFY_WITH_TIMEOUT(heard.has_value(), 10000);
        QCOMPARE(*heard, opened);
        QCOMPARE(contentOf(called()), file.toUtf8() + '\n');
        QTest::qWait(100);
        QCOMPARE(calls, 1);
    }

    void nothingStartsForAMissingFile_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << QStringLiteral("gone.pdf");
        QTest::newRow("a folder") << QString();
        QTest::newRow("relative") << QStringLiteral("relative");
    }
    void nothingStartsForAMissingFile() {
        QFETCH(QString, path);
        QVERIFY(installOpener("exit 0"));
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("relative")), "x"));
        const QString file = path == QLatin1String("relative") ? path : m_dir->filePath(path);
        OrloUrlOpener opener;
        std::optional<bool> heard;
        opener.openFile(file, this, [&](bool ok) { heard = ok; });
        QTRY_VERIFY(heard.has_value());
        QCOMPARE(*heard, false);
        QVERIFY(!QFile::exists(called()));
    }

    // The one who asked may be gone by the time the opener ends: nothing is called then.
    void goneAskerHearsNothing() {
        QVERIFY(installOpener("exit 3"));
        const QString file = m_dir->filePath(QStringLiteral("a.txt"));
        QVERIFY(writeFile(file, "x"));
        OrloUrlOpener opener;
        bool heard = false;
        auto asker = std::make_unique<QObject>();
        opener.openFile(file, asker.get(), [&](bool) { heard = true; });
        asker.reset();
        QTRY_VERIFY(QFile::exists(called()));
        QTest::qWait(300);
        QVERIFY(!heard);
    }
};

QTEST_GUILESS_MAIN(tst_OrloUrlOpener)
#include "tst_OrloUrlOpener.moc"
