// The ready-made shortcuts and the desktop entry that carries them: the table, how an installed entry is
// brought up to date at window start (and left alone when current or absent), and agreement with what
// scripts/install-desktop.sh writes.
#include "intents/OvalinShortcutsProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using Provider = OvalinShortcutsProvider;
using Result = OvalinShortcutsProvider::UpdateResult;

namespace {

// A file that cannot be opened reads as empty, the same as an empty file, so callers check the
// content and not an error.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content but does not create missing folders. The QFile closes on return, so
// the bytes can be read back straight away.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The source folder is a string literal macro, joined to the path at compile time.
QByteArray templateEntry() {
    return readFile(QStringLiteral(OVALIN_SOURCE_DIR "/dist/ovalin.desktop"));
}

// The entry as older versions installed it: no actions.
const QByteArray kOldEntry = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Ovalin\n"
                             "Exec=\"/old/place/ovalin\" %u\n"
                             "TryExec=/old/place/ovalin\n"
                             "MimeType=x-scheme-handler/ovalin;\n";

} // namespace

// Tests the shortcuts at three levels: the pure text change of updatedDesktopEntry(), the file
// handling of updateDesktopEntry() around it, and the start-up call that picks the user's own
// entry. The last tests run the real install script and compare its output with the updater's,
// since both produce the same entry by separate code. Files are written below m_dir, which init()
// replaces before each test; assigning the new folder deletes the previous one.
class tst_OvalinShortcutsProvider : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString &rel) const { return m_dir->filePath(rel); }

    // Runs the install script for a program at bin, with data going to <dir>/data; the installed entry.
    QByteArray installWithScript(const QString &bin) const {
        // The environment is copied so the script still finds its tools through PATH. HOME and
        // XDG_DATA_HOME are then redirected together, to keep the real user's entry out of reach.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        p.setProcessEnvironment(env);
        // The program path goes in as one list element, so no shell splits its blanks or expands
        // its $1 on the way to the script.
        p.start(QStringLiteral("/bin/bash"),
                {QStringLiteral(OVALIN_SOURCE_DIR "/scripts/install-desktop.sh"), bin});
        // A timeout or a failing exit code gives an empty result, which callers have to check
        // before looking at the text.
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            return {};
        }
        return readFile(path(QStringLiteral("data/applications/ovalin.desktop")));
    }
    // Makes the parent folders first, because writeFile() does not, and marks the file executable
    // like an installed program.
    QString fakeProgram(const QString &rel) const {
        const QString file = path(rel);
        QDir().mkpath(QFileInfo(file).path());
        writeFile(file, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }
    static bool validates(const QString &file, QByteArray *problems) {
        QProcess p;
        p.start(QStringLiteral("desktop-file-validate"), {file});
        // Also false when the tool could not be started; problems is then left as it was.
        if (!p.waitForFinished(30000)) {
            return false;
        }
        *problems = p.readAll();
        // The output is searched as well as the exit code, so a reported error fails even with
        // exit code 0, while hints and warnings pass.
        return p.exitCode() == 0 && !problems->contains("error");
    }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The script is run with this folder as HOME, so it has to exist.
        QVERIFY(QDir().mkpath(path(QStringLiteral("home"))));
    }

    void tableOfShortcuts() {
        const auto &s = Provider::appShortcuts();
        // Checked first, because the at() calls below need all three entries. Their order is also
        // the order of the Actions line.
        QCOMPARE(s.size(), 3);
        QCOMPARE(s.at(0).intent, QStringLiteral("AskOvalinIntent"));
        // The phrases end in a blank because spokenPhrase() appends the product name: "Wake
        // computer using " becomes "Wake computer using Ovalin".
        QCOMPARE(s.at(0).phrases, (QStringList{"Ask ", "Talk to ", "Send command to "}));
        QCOMPARE(s.at(0).shortTitle, QStringLiteral("Ask Ovalin"));
        QCOMPARE(s.at(0).systemImageName, QStringLiteral("sparkles"));
        QCOMPARE(s.at(1).intent, QStringLiteral("WakePcSiriIntent"));
        QCOMPARE(s.at(1).phrases, (QStringList{"Wake PC with ", "Wake computer using "}));
        QCOMPARE(s.at(1).shortTitle, QStringLiteral("Wake PC"));
        QCOMPARE(s.at(1).systemImageName, QStringLiteral("desktopcomputer"));
        QCOMPARE(s.at(2).intent, QStringLiteral("OpenOvalinVoiceIntent"));
        QCOMPARE(s.at(2).phrases, QStringList{"Open "});
        QCOMPARE(s.at(2).shortTitle, QStringLiteral("Open Ovalin"));
        QCOMPARE(s.at(2).systemImageName, QStringLiteral("waveform.circle"));
        QCOMPARE(Provider::spokenPhrase(s.at(1).phrases.at(1)), QStringLiteral("Wake computer using Ovalin"));
        QCOMPARE(Provider::shortcutTileColor(), QStringLiteral("navy"));
        // The desktop actions run the commands of the same program.
        QCOMPARE(s.at(0).arguments, (QStringList{"ask", "--dialog"}));
        QCOMPARE(s.at(1).arguments, (QStringList{"wake", "--dialog"}));
        QCOMPARE(s.at(2).arguments, QStringList{"open-voice"});
    }

    // The expected values show two layers of escaping. Quoting for Exec puts a backslash before a
    // dollar, quote, backtick or backslash, and the string rules of desktop files then double each
    // backslash. So $ becomes \$ and then \\$, and a single backslash ends up as four. The C++
    // literals double them once more.
    void execQuoting_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("exec");
        // Quotes are put around a plain path too, so there is one form to compare with.
        QTest::newRow("plain") << "/usr/bin/ovalin" << QByteArray("\"/usr/bin/ovalin\"");
        QTest::newRow("blank") << "/my apps/ovalin" << QByteArray("\"/my apps/ovalin\"");
        QTest::newRow("dollar") << "/a $1/ovalin" << QByteArray("\"/a \\\\$1/ovalin\"");
        QTest::newRow("quote and backtick") << "/a\"b`c/ovalin" << QByteArray("\"/a\\\\\"b\\\\`c/ovalin\"");
        QTest::newRow("backslash") << "/a\\b/ovalin" << QByteArray("\"/a\\\\\\\\b/ovalin\"");
        // A percent sign starts a field code such as %u in Exec, so a literal one is doubled.
        QTest::newRow("percent") << "/100%/ovalin" << QByteArray("\"/100%%/ovalin\"");
    }
    void execQuoting() {
        QFETCH(QString, program);
        QFETCH(QByteArray, exec);
        QCOMPARE(Provider::execProgram(program), exec);
    }

    void updatesAnOldEntry() {
        // Only the program in Exec changes and its " %u" stays, or links would no longer be passed
        // on. TryExec takes the bare path without quotes. The Actions line joins the end of the
        // main group, before the new action groups.
        const QByteArray updated = Provider::updatedDesktopEntry(kOldEntry, QStringLiteral("/new/ovalin"));
        QCOMPARE(updated, QByteArray("[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=Ovalin\n"
                                     "Exec=\"/new/ovalin\" %u\n"
                                     "TryExec=/new/ovalin\n"
                                     "MimeType=x-scheme-handler/ovalin;\n"
                                     "Actions=Ask;Wake;OpenVoice;\n"
                                     "\n"
                                     "[Desktop Action Ask]\n"
                                     "Name=Ask Ovalin\n"
                                     "Exec=\"/new/ovalin\" ask --dialog\n"
                                     "\n"
                                     "[Desktop Action Wake]\n"
                                     "Name=Wake PC\n"
                                     "Exec=\"/new/ovalin\" wake --dialog\n"
                                     "\n"
                                     "[Desktop Action OpenVoice]\n"
                                     "Name=Open Ovalin\n"
                                     "Exec=\"/new/ovalin\" open-voice\n"));
        // Once current, it stays as it is.
        QCOMPARE(Provider::updatedDesktopEntry(updated, QStringLiteral("/new/ovalin")), updated);
    }

    void keepsWhatTheUserAdded() {
        // A hand-edited entry: spaces around the equals sign, its own name and icon, an action of
        // its own, and a Wake group with an outdated Exec and no plain Name.
        const QByteArray entry = "# my launcher\n"
                                 "[Desktop Entry]\n"
                                 "Name=My Ovalin\n"
                                 "Name[vi]=Ovalin của tôi\n"
                                 "Exec = \"/p/ovalin\" %u\n"
                                 "Actions=Custom;Wake;\n"
                                 "Icon=chat\n"
                                 "\n"
                                 "[Desktop Action Wake]\n"
                                 "Name[de]=PC wecken\n"
                                 "Icon=computer\n"
                                 "Exec=ovalin wake\n"
                                 "\n"
                                 "[Desktop Action Custom]\n"
                                 "Name=Mine\n"
                                 "Exec=/bin/true\n";
        // Actions=Custom;Wake; becomes Ask;Wake;OpenVoice;Custom; with the program's own ids
        // first, Wake not doubled and the user's id behind them. The Wake group keeps its place,
        // translation and icon; its Exec is replaced and the missing Name added at its end. The
        // Custom group is untouched, and the groups for Ask and OpenVoice go after everything
        // else.
        const QByteArray updated = Provider::updatedDesktopEntry(entry, QStringLiteral("/p/ovalin"));
        QCOMPARE(updated, QByteArray("# my launcher\n"
                                     "[Desktop Entry]\n"
                                     "Name=My Ovalin\n"
                                     "Name[vi]=Ovalin của tôi\n"
                                     "Exec = \"/p/ovalin\" %u\n" // already right: not rewritten
                                     "Actions=Ask;Wake;OpenVoice;Custom;\n"
                                     "Icon=chat\n"
                                     "\n"
                                     "[Desktop Action Wake]\n"
                                     "Name[de]=PC wecken\n"
                                     "Icon=computer\n"
                                     "Exec=\"/p/ovalin\" wake --dialog\n"
                                     "Name=Wake PC\n"
                                     "\n"
                                     "[Desktop Action Custom]\n"
                                     "Name=Mine\n"
                                     "Exec=/bin/true\n"
                                     "\n"
                                     "[Desktop Action Ask]\n"
                                     "Name=Ask Ovalin\n"
                                     "Exec=\"/p/ovalin\" ask --dialog\n"
                                     "\n"
                                     "[Desktop Action OpenVoice]\n"
                                     "Name=Open Ovalin\n"
                                     "Exec=\"/p/ovalin\" open-voice\n"));
    }

    void refusesWhatItCannotWrite_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("program");
        // Without a [Desktop Entry] group there is no place to put the keys.
        QTest::newRow("not a desktop entry") << QByteArray("[Something Else]\nExec=x\n") << "/p/ovalin";
        QTest::newRow("empty file") << QByteArray() << "/p/ovalin";
        // Written out, the part after the line break would begin a line of its own and read as a
        // new group header.
        QTest::newRow("line break in the path") << kOldEntry << "/p\n[Desktop Action X]/ovalin";
        QTest::newRow("no path") << kOldEntry << "";
    }
    void refusesWhatItCannotWrite() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, program);
        // An empty result means refused, so a caller must not write it over the entry.
        QCOMPARE(Provider::updatedDesktopEntry(entry, program), QByteArray());
    }

    void updatesTheInstalledFileInPlace() {
        const QString entry = path(QStringLiteral("apps/ovalin.desktop"));
        // No entry: none is made.
        QCOMPARE(Provider::updateDesktopEntry(entry, QStringLiteral("/p/ovalin")), Result::NoEntry);
        QVERIFY(!QFileInfo::exists(entry));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("apps"))));

        QVERIFY(QDir().mkpath(path(QStringLiteral("apps"))));
        QVERIFY(writeFile(entry, kOldEntry));
        // Read access for group and others is set so that the check after the update can tell
        // whether a rewritten file keeps its permissions.
        QVERIFY(QFile::setPermissions(entry, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                 QFile::ReadOther));
        QCOMPARE(Provider::updateDesktopEntry(entry, QStringLiteral("/p/ovalin")), Result::Updated);
        const QByteArray updated = readFile(entry);
        QVERIFY(updated.contains("Exec=\"/p/ovalin\" ask --dialog\n"));
        QVERIFY(QFileInfo(entry).permissions() & QFile::ReadOther);
        // Hidden files are counted as well, so a temporary or backup file left beside the entry
        // would be noticed.
        QCOMPARE(QDir(path(QStringLiteral("apps"))).entryList(QDir::Files | QDir::Hidden).size(), 1);

        // Current: not even rewritten (same file, same inode).
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(entry).constData(), &before), 0);
        QCOMPARE(Provider::updateDesktopEntry(entry, QStringLiteral("/p/ovalin")), Result::Current);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(entry).constData(), &after), 0);
        // A new file renamed over the entry would have a different inode, even with the same
        // bytes.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(readFile(entry), updated);

        // A folder where the entry should be is left alone.
        const QString folder = path(QStringLiteral("other/ovalin.desktop"));
        // mkpath() makes a folder with the entry's own name. Something exists there but cannot be
        // updated, so the result is Failed and not NoEntry.
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(Provider::updateDesktopEntry(folder, QStringLiteral("/p/ovalin")), Result::Failed);
    }

    void windowStartUsesTheUsersEntry() {
        // Set before the first path lookup, and it holds for the rest of the process.
        // installWithScript() sets its own value for the script, so the later tests do not depend
        // on this one.
        qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("xdg"))));
        QCOMPARE(Provider::userDesktopEntryPath(), path(QStringLiteral("xdg/applications/ovalin.desktop")));
        QCOMPARE(Provider::updateAppShortcutParameters(), Result::NoEntry);
        QVERIFY(QDir().mkpath(path(QStringLiteral("xdg/applications"))));
        QVERIFY(writeFile(Provider::userDesktopEntryPath(), kOldEntry));
        QCOMPARE(Provider::updateAppShortcutParameters(), Result::Updated);
        // No program path is passed in: the entry has to name the running executable, which here
        // is the test binary itself.
        QVERIFY(readFile(Provider::userDesktopEntryPath())
                    .contains("Exec=" + Provider::execProgram(QCoreApplication::applicationFilePath()) +
                              " %u\n"));
        QCOMPARE(Provider::updateAppShortcutParameters(), Result::Current);
    }

    void scriptAndUpdaterAgree() {
        // The blank and the $1 make the script and the C++ code each apply the full quoting; a
        // plain path would let differences between them pass.
        const QString bin = fakeProgram(QStringLiteral("my apps/bin $1/ovalin"));
        const QByteArray installed = installWithScript(bin);
        QVERIFY(!installed.isEmpty());
        // Each action runs its own command of this program.
        const QByteArray exec = Provider::execProgram(bin);
        // The leading line break ties the match to the start of a line, so the end of a TryExec=
        // line cannot satisfy it.
        QVERIFY2(installed.contains("\nExec=" + exec + " %u\n"), installed.constData());
        QVERIFY(installed.contains("\nExec=" + exec + " ask --dialog\n"));
        QVERIFY(installed.contains("\nExec=" + exec + " wake --dialog\n"));
        QVERIFY(installed.contains("\nExec=" + exec + " open-voice\n"));
        QVERIFY(installed.contains("\nActions=Ask;Wake;OpenVoice;\n"));
        // What the script writes is exactly what the window start would make of it.
        QCOMPARE(Provider::updatedDesktopEntry(installed, bin), installed);
        // And an old entry brought up to date equals a fresh install.
        QCOMPARE(Provider::updatedDesktopEntry(Provider::updatedDesktopEntry(kOldEntry, bin), bin),
                 Provider::updatedDesktopEntry(kOldEntry, bin));
        // The updater, given the uninstalled template, has to produce byte for byte what the
        // script installed. A change to the keys or quoting on one side therefore needs the same
        // change on the other.
        QCOMPARE(Provider::updatedDesktopEntry(templateEntry(), bin), installed);
    }

    void entriesValidate() {
        // The tool is optional on a developer's machine, so its absence skips the test instead of
        // failing it.
        if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
            QSKIP("desktop-file-validate is not installed (scripts/install-deps.sh installs it)");
        }
        QByteArray problems;
        // Three entries are validated in turn: the template, the one the script installs, and an
        // old one after the update. The path with a blank and a dollar sign puts the escaping
        // before the validator as well.
        QVERIFY2(validates(QStringLiteral(OVALIN_SOURCE_DIR "/dist/ovalin.desktop"), &problems),
                 problems.constData());
        const QString bin = fakeProgram(QStringLiteral("my apps/bin $1/ovalin"));
        QVERIFY(!installWithScript(bin).isEmpty());
        QVERIFY2(validates(path(QStringLiteral("data/applications/ovalin.desktop")), &problems),
                 problems.constData());
        const QString updated = path(QStringLiteral("updated/ovalin.desktop"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("updated"))));
        QVERIFY(writeFile(updated, Provider::updatedDesktopEntry(kOldEntry, bin)));
        QVERIFY2(validates(updated, &problems), problems.constData());
    }
};

// Creates a QCoreApplication, which applicationFilePath() needs, without requiring a display.
QTEST_GUILESS_MAIN(tst_OvalinShortcutsProvider)
#include "tst_OvalinShortcutsProvider.moc"
