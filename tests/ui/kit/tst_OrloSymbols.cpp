// The fonts the views name are installed, and every symbol name the views use has a glyph in the
// symbol font.

#include "ui/kit/OrloKit.h"
#include "ui/kit/OrloSymbols.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRawFont>
#include <QSet>
#include <QtTest>

// Checks the font side of the kit against the fonts installed on the machine that runs it. The
// family names from OrloKit must resolve to themselves, and the symbol table from OrloSymbols is
// then walked name by name against the character coverage of the symbol font. Two more tests work
// on the table alone: one looks up a hand-kept list of names, the other fixes what a lookup gives
// for a name it does not know. The tests share no state, so they can run in any order.
class tst_OrloSymbols : public QObject {
    Q_OBJECT
private slots:
    void familiesResolve_data();
    void familiesResolve();
    void everyMappedGlyphIsInTheFont();
    void namesTheViewsUseAreMapped();
    void unknownNamesGiveNothing();
    void fallbacksCoverJapaneseAndEmoji();
};

// QtTest pairs this with familiesResolve by the _data suffix and runs that test once for each row,
// so one absent font fails its own row and the others are still checked.
void tst_OrloSymbols::familiesResolve_data() {
    QTest::addColumn<QString>("family");
    QTest::newRow("system") << OrloKit::systemFamily();
    QTest::newRow("rounded") << OrloKit::roundedFamily();
    QTest::newRow("symbols") << OrloKit::symbolFamily();
    QTest::newRow("cjk") << OrloKit::cjkFamily();
    QTest::newRow("emoji") << OrloKit::emojiFamily();
}

// A QFont with an unknown family does not fail, it silently draws with a substitute, so both the
// installed list and the resolved family are checked.
void tst_OrloSymbols::familiesResolve() {
    QFETCH(QString, family);
    QVERIFY2(QFontDatabase::families().contains(family),
             qPrintable(family + QStringLiteral(" is not installed (scripts/install-deps.sh)")));
    // The font matcher gives the family itself, not a substitute.
    QCOMPARE(QFontInfo(QFont(family)).family(), family);
}

void tst_OrloSymbols::everyMappedGlyphIsInTheFont() {
    QFont font(OrloSymbols::family());
    font.setPixelSize(24);
    const QRawFont raw = QRawFont::fromFont(font);
    QVERIFY(raw.isValid());
    // Without this check a substitute font could answer the coverage questions below.
    QCOMPARE(raw.familyName(), OrloSymbols::family());
    QStringList missing;
    for (const QString &name : OrloSymbols::names()) {
        const QString glyph = OrloSymbols::glyph(name);
        // One UTF-16 unit means that at(0) below is the whole character; an empty glyph or one
        // above U+FFFF fails here first.
        QCOMPARE(glyph.size(), 1);
        QVERIFY2(!OrloSymbols::materialName(name).isEmpty(), qPrintable(name));
        if (!raw.supportsCharacter(glyph.at(0)))
            missing << name;
    }
    // Names are gathered before failing, so one run reports all the gaps.
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
}

void tst_OrloSymbols::namesTheViewsUseAreMapped() {
    // The header bar, composer and drawer ask for these by name.
    const QStringList used{"line.3.horizontal",
                           "display",
                           "wifi",
                           "antenna.radiowaves.left.and.right",
                           "exclamationmark.triangle",
                           "arrow.triangle.2.circlepath",
                           "qrcode.viewfinder",
                           "arrow.clockwise",
                           "link",
                           "plus",
                           "mic.fill",
                           "stop.fill",
                           "arrow.up",
                           "xmark",
                           "xmark.circle.fill",
                           "keyboard",
                           "speaker.slash.fill",
                           "photo.on.rectangle.angled",
                           "camera.fill",
                           "video.fill",
                           "doc.fill",
                           "pencil",
                           "pin",
                           "pin.fill",
                           "pin.slash",
                           "star",
                           "star.fill",
                           "star.slash",
                           "archivebox",
                           "trash",
                           "chevron.right",
                           "gearshape.fill",
                           "bubble.left.and.bubble.right",
                           "clock",
                           "folder",
                           "folder.fill",
                           "tray",
                           "desktopcomputer",
                           "plus.circle.fill"};
    const QStringList names = OrloSymbols::names();
    // The set drops repeats, so its size falls below the list's as soon as a name occurs twice.
    QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), names.size()); // no name twice
    for (const QString &name : used)
        QVERIFY2(!OrloSymbols::glyph(name).isEmpty(), qPrintable(name));
}

void tst_OrloSymbols::unknownNamesGiveNothing() {
    QCOMPARE(OrloSymbols::glyph(QStringLiteral("no.such.symbol")), QString());
    QCOMPARE(OrloSymbols::glyph(QString()), QString());
    // Spaces around a name are ignored in the lookup.
    QCOMPARE(OrloSymbols::glyph(QStringLiteral(" plus ")), OrloSymbols::glyph(QStringLiteral("plus")));
}

void tst_OrloSymbols::fallbacksCoverJapaneseAndEmoji() {
    QFont cjk(OrloKit::cjkFamily());
    cjk.setPixelSize(16);
    const QRawFont rawCjk = QRawFont::fromFont(cjk);
    // One katakana, one Han and one Hangul character, so the family has to cover Korean as well.
    for (const char32_t c : {U'セ', U'会', U'세'})
        QVERIFY(rawCjk.supportsCharacter(c));
    QFont emoji(OrloKit::emojiFamily());
    emoji.setPixelSize(16);
    QVERIFY(QRawFont::fromFont(emoji).supportsCharacter(U'\U0001F600'));
}

QTEST_MAIN(tst_OrloSymbols)
#include "tst_OrloSymbols.moc"
