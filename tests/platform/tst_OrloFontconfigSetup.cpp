// The program's font configuration: the system's, without the web-font copies of faces.
#include "platform/OrloFontconfigSetup.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QtTest>

#include <fontconfig/fontconfig.h>

namespace {

// The files of every face a configuration offers (nullptr: the current one).
QStringList fontFiles(FcConfig *config) {
    // The empty pattern matches every font, and the object set asks for the file property alone.
    // Fontconfig merges equal results, so a collection file with several faces is listed once.
    QStringList files;
    FcPattern *pattern = FcPatternCreate();
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, nullptr);
    if (FcFontSet *set = FcFontList(config, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8 *file = nullptr;
            // The string belongs to the pattern inside the font set, so it is copied into a
            // QString before the set is destroyed.
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
                files << QString::fromUtf8(reinterpret_cast<const char *>(file));
            }
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return files;
}

bool isWebFont(const QString &file) {
    return OrloFontconfigSetup::isWebFontFile(file.toUtf8().constData());
}

// What the system's configuration offers, read before the program's is applied.
QStringList g_systemFiles;

} // namespace

// Compares the fonts visible after the program's configuration is applied with the list main()
// took beforehand. The tests therefore depend on main() filling g_systemFiles first.
class tst_OrloFontconfigSetup : public QObject {
    Q_OBJECT

private slots:
    void webFontFiles_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("web");
        QTest::newRow("woff2") << "/usr/share/fonts/woff/x/MaterialIcons-Regular.woff2" << true;
        QTest::newRow("woff") << "/usr/share/fonts/woff/x/MaterialIcons-Regular.woff" << true;
        QTest::newRow("TrueType") << "/usr/share/fonts/truetype/x/MaterialIcons-Regular.ttf" << false;
        QTest::newRow("OpenType") << "/usr/share/fonts/opentype/inter/Inter-Regular.otf" << false;
        QTest::newRow("collection") << "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc" << false;
        // Only the end of the file name decides; a folder called woff2 does not make a .ttf a web
        // font.
        QTest::newRow("woff in a folder name only") << "/fonts/woff2/Face.ttf" << false;
        QTest::newRow("suffix without the dot") << "/fonts/Facewoff" << false;
        QTest::newRow("empty") << "" << false;
    }
    void webFontFiles() {
        QFETCH(QString, path);
        QFETCH(bool, web);
        QCOMPARE(isWebFont(path), web);
        // A null path must be accepted and count as no web font.
        QVERIFY(!OrloFontconfigSetup::isWebFontFile(nullptr));
    }

    // Every other face of the system stays; the web-font copies are gone.
    void leavesOutOnlyWebFonts() {
        const QStringList now = fontFiles(nullptr);
        // With an empty list the loop below would pass without checking anything.
        QVERIFY(!now.isEmpty());
        for (const QString &file : now) {
            QVERIFY2(!isWebFont(file), qPrintable(file));
        }
        QStringList expected;
        for (const QString &file : std::as_const(g_systemFiles)) {
            if (!isWebFont(file)) {
                expected << file;
            }
        }
        // Fontconfig promises no listing order, so both lists are sorted. For a system with a.ttf
        // and a.woff2 the result must be exactly a.ttf.
        QStringList sortedNow = now;
        sortedNow.sort();
        expected.sort();
        QCOMPARE(sortedNow, expected);
    }

    // The views' symbol font, installed by the project as TrueType and as both web fonts, is still found:
    // from its TrueType file.
    void symbolFontComesFromItsPlainFile() {
        bool installed = false;
        for (const QString &file : std::as_const(g_systemFiles)) {
            // The list from before apply() is searched, so a font that the program's configuration
            // wrongly drops fails the test instead of skipping it.
            installed = installed || file.contains(QLatin1String("MaterialIcons-Regular.ttf"));
        }
        if (!installed) {
            QSKIP("the symbol font is not installed here");
        }
        QFont font(QStringLiteral("Material Icons"));
        // QFontInfo reports the family really matched, so a substitute font would show here under
        // another name.
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Material Icons"));

        FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>("Material Icons"));
        // FcFontMatch expects a pattern that has been through both substitutions, the
        // configuration's rules first and the defaults after.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern *match = FcFontMatch(nullptr, pattern, &result);
        QVERIFY(match);
        FcChar8 *file = nullptr;
        QCOMPARE(FcPatternGetString(match, FC_FILE, 0, &file), FcResultMatch);
        // The file name is owned by the match, so it is checked before the match is destroyed.
        QVERIFY(QByteArray(reinterpret_cast<const char *>(file)).endsWith("MaterialIcons-Regular.ttf"));
        FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
};

int main(int argc, char *argv[]) {
    // The system's own configuration, loaded apart from the current one.
    if (FcConfig *system = FcInitLoadConfigAndFonts()) {
        // The names are copied out here, so the list outlives the configuration destroyed next.
        g_systemFiles = fontFiles(system);
        FcConfigDestroy(system);
    }
    // The configuration is applied before the application object exists, so that Qt's font lookup
    // starts from it. On failure no test runs.
    if (!OrloFontconfigSetup::apply()) {
        std::fprintf(stderr, "could not apply the font configuration\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
    tst_OrloFontconfigSetup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OrloFontconfigSetup.moc"
