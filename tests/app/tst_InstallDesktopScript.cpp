// scripts/install-desktop.sh: the user's desktop entry for "ovalin:" links and the program's icon, with
// and without the freedesktop tools.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Runs the install script as a child process against a throwaway directory tree, then checks its
// exit code, its error output and the files it left. Qt Test calls init() first, which builds a
// fresh m_dir with a home folder and a stub program; the path helpers dereference m_dir and so
// depend on it. run() points HOME and the XDG folders into that tree, which keeps the tester's own
// desktop entries out of play. minimalPath() decides which tools the script can find, and this is
// how the cases with and without the freedesktop tools differ. installedEntry() and
// iconsInstalled() read the result back.
class tst_InstallDesktopScript : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

    static QString script() { return QStringLiteral(OVALIN_SOURCE_DIR "/scripts/install-desktop.sh"); }
    QString path(const QString &rel) const { return m_dir->filePath(rel); }

    // Without the execute bit the shell would not run the file as a command, so success here
    // depends on the permissions as well as on opening it.
    static bool writeExecutable(const QString &file, const QByteArray &text) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) {
            return false;
        }
        f.write(text);
        f.close();
        return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A PATH holding only the basic tools the script needs, plus whatever is in extraDir.
    QString minimalPath(const QString &extraDir = QString()) const {
        const QString bin = path(QStringLiteral("minbin"));
        // mkpath() also succeeds for a folder that exists, so a test may ask for this path more
        // than once.
        QDir().mkpath(bin);
        for (const char *tool : {"mkdir", "mktemp", "chmod", "mv", "dirname", "basename", "rm", "cp"}) {
            const QString target = QStandardPaths::findExecutable(QString::fromLatin1(tool));
            // On a second call the links are already there; link() then fails without replacing
            // them, and the first ones stay in use.
            QFile::link(target, bin + QLatin1Char('/') + QString::fromLatin1(tool));
        }
        // extraDir comes first, so a fake tool in it wins over one of the same name in bin.
        return extraDir.isEmpty() ? bin : extraDir + QLatin1Char(':') + bin;
    }

    // Returns the script's exit code, or -1 when it did not start, ran past 30 seconds or crashed,
    // so a comparison with 0 or 1 cannot pass by accident.
    int run(const QStringList &args, const QString &pathVar, QByteArray *err = nullptr) const {
        QProcess p;
        // Starts empty instead of copying the test's own environment: the script sees just the
        // four variables set here.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), pathVar);
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        // Bash is named by its full path because minimalPath() does not link it.
        p.start(QStringLiteral("/bin/bash"), QStringList{script()} + args);
        if (!p.waitForFinished(30000)) {
            return -1;
        }
        if (err) {
            *err = p.readAllStandardError();
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // The icon as the desktop looks it up: every size under the user's hicolor theme, and the drawing.
    QString iconsInstalled() const {
        // Collects the relative names of what is wrong, so an empty result means success and a
        // failed check can print the culprits.
        QStringList wrong;
        for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
            const QString rel = QStringLiteral("%1x%1/apps/ovalin.png").arg(size);
            // A missing or unreadable file gives a null image of size 0x0, which the size
            // comparison below catches as well.
            const QImage image(path(QStringLiteral("data/icons/hicolor/") + rel));
            if (image.size() != QSize(size, size)) {
                wrong << rel;
            }
        }
        QFile drawing(path(QStringLiteral("data/icons/hicolor/scalable/apps/ovalin.svg")));
        QFile shipped(QStringLiteral(OVALIN_SOURCE_DIR "/dist/icons/hicolor/scalable/apps/ovalin.svg"));
        // The drawing has to match the shipped one byte for byte; a failure to open either file
        // also counts as wrong.
        if (!drawing.open(QIODevice::ReadOnly) || !shipped.open(QIODevice::ReadOnly) ||
            drawing.readAll() != shipped.readAll()) {
            wrong << QStringLiteral("scalable/apps/ovalin.svg");
        }
        return wrong.join(QStringLiteral(", "));
    }
    // A missing entry reads as an empty string, which missingProgramInstallsNothing() relies on.
    QString installedEntry() const {
        QFile f(path(QStringLiteral("data/applications/ovalin.desktop")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private Q_SLOTS:
    void init() {
        // Assigning a new directory destroys the previous one and removes its files, so no test
        // sees what another installed.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(path(QStringLiteral("home"))));
        // The blank and the dollar sign in the folder name force the script to quote and escape
        // the path it writes into Exec.
        QVERIFY(QDir().mkpath(path(QStringLiteral("my apps/bin $1"))));
        QVERIFY(writeExecutable(path(QStringLiteral("my apps/bin $1/ovalin")), "#!/bin/sh\nexit 0\n"));
    }

    void installsEntryAndRegistersHandler() {
        // Fake freedesktop tools that record how they were called.
        const QString tools = path(QStringLiteral("tools"));
        QVERIFY(QDir().mkpath(tools));
        // Each call appends one line of tool name and arguments, such as "xdg-mime default
        // ovalin.desktop x-scheme-handler/ovalin", to calls.txt.
        const QByteArray record = "#!/bin/bash\necho \"$(basename \"$0\") $*\" >> \"" +
                                  QFile::encodeName(path(QStringLiteral("calls.txt"))) + "\"\n";
        QVERIFY(writeExecutable(tools + QStringLiteral("/xdg-mime"), record));
        QVERIFY(writeExecutable(tools + QStringLiteral("/update-desktop-database"), record));

        QCOMPARE(run({path(QStringLiteral("my apps/bin $1/ovalin"))}, minimalPath(tools)), 0);
        const QString entry = installedEntry();
        // The line breaks on both sides prove that the key fills a whole line, not just a part of
        // another value.
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/ovalin;\n")));
        // The entry names the icon by its theme name, and the icon is there in every size.
        QVERIFY2(entry.contains(QStringLiteral("\nIcon=ovalin\n")), qPrintable(entry));
        QVERIFY2(iconsInstalled().isEmpty(),
                 qPrintable(QStringLiteral("missing or wrong: ") + iconsInstalled()));
        // Quoted as the desktop entry format wants: the "$" escaped inside quotes, then the backslash
        // doubled by the string rules.
        QVERIFY2(entry.contains(QStringLiteral("\nExec=\"") +
                                path(QStringLiteral("my apps/bin \\\\$1/ovalin")) +
                                QStringLiteral("\" %u\n")),
                 qPrintable(entry));
        QVERIFY(QFileInfo(path(QStringLiteral("data/applications/ovalin.desktop"))).permissions() &
                QFile::ReadOther);

        QFile calls(path(QStringLiteral("calls.txt")));
        QVERIFY(calls.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(calls.readAll());
        QVERIFY(log.contains(QStringLiteral("xdg-mime default ovalin.desktop x-scheme-handler/ovalin")));
        QVERIFY(log.contains(QStringLiteral("update-desktop-database")));

        // Running it again replaces the entry in place.
        QCOMPARE(run({path(QStringLiteral("my apps/bin $1/ovalin"))}, minimalPath(tools)), 0);
        QCOMPARE(installedEntry(), entry);
        // Hidden files are listed too, so a temporary file left behind under a dotted name would
        // raise the count above 1.
        QCOMPARE(QDir(path(QStringLiteral("data/applications"))).entryList(QDir::Files | QDir::Hidden).size(),
                 1);
        QVERIFY(iconsInstalled().isEmpty());
        QCOMPARE(
            QDir(path(QStringLiteral("data/icons/hicolor/48x48/apps"))).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("ovalin.png")});
    }

    // Without the freedesktop tools the script still has to succeed and install the entry and the
    // icons; it only reports the missing xdg-mime on its error output.
    void harmlessWithoutTheTools() {
        QByteArray err;
        QCOMPARE(run({path(QStringLiteral("my apps/bin $1/ovalin"))}, minimalPath(), &err), 0);
        QVERIFY(installedEntry().contains(QStringLiteral("MimeType=x-scheme-handler/ovalin;")));
        QVERIFY(err.contains("xdg-mime not found"));
        QVERIFY2(iconsInstalled().isEmpty(), qPrintable(iconsInstalled()));
    }

    void controlCharactersInPathRefused_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("line break") << QStringLiteral("apps\nExec=/bin/evil");
        // A shell's $(...) drops line breaks at the end of its output, so a folder name ending in
        // one could lose it before a check looks at it.
        QTest::newRow("line break at the end") << QStringLiteral("apps\n");
        QTest::newRow("carriage return") << QStringLiteral("apps\rExec=/bin/evil");
        QTest::newRow("tab") << QStringLiteral("ap\tps");
        QTest::newRow("escape") << QStringLiteral("ap\x1bps");
    }

    void controlCharactersInPathRefused() {
        // A folder name with a line break would end the Exec value and start keys of its own in every
        // group: nothing is written, an entry already there stays as it was, and the script says why.
        QFETCH(QString, folder);
        const QString bin = path(folder) + QStringLiteral("/ovalin");
        // The slashes in a row's text make nested folders: "apps\nExec=/bin/evil" becomes a folder
        // "apps\nExec=" holding "bin", which holds "evil".
        QVERIFY(QDir().mkpath(path(folder)));
        // The program exists and can be run, so its path is the only reason left for a refusal.
        QVERIFY(writeExecutable(bin, "#!/bin/sh\nexit 0\n"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("data/applications"))));
        QFile before(path(QStringLiteral("data/applications/ovalin.desktop")));
        QVERIFY(before.open(QIODevice::WriteOnly));
        before.write("[Desktop Entry]\nName=Ovalin\nExec=ovalin %u\n");
        before.close();

        QByteArray err;
        QCOMPARE(run({bin}, minimalPath(), &err), 1);
        QVERIFY2(err.contains("control character"), err.constData());
        QCOMPARE(installedEntry(), QStringLiteral("[Desktop Entry]\nName=Ovalin\nExec=ovalin %u\n"));
        // No icon folder at all shows that the refusal comes before the first file is installed.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("data/icons"))));
        QCOMPARE(QDir(path(QStringLiteral("data/applications"))).entryList(QDir::Files | QDir::Hidden).size(),
                 1);
    }

    // A path to no program is not an error for the script: it exits with 0 but leaves no entry.
    void missingProgramInstallsNothing() {
        QCOMPARE(run({path(QStringLiteral("nowhere/ovalin"))}, minimalPath()), 0);
        QVERIFY(installedEntry().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_InstallDesktopScript)
#include "tst_InstallDesktopScript.moc"
