/*
 * Tests the choice of display language and the translation table behind it. A language value is
 * first normalised to a known code or "auto", "auto" is then resolved through the server's
 * language or the device, and lookup falls back from that language to English and finally to the
 * key itself. Most cases use a small table built here, while the last tests read the shipped table
 * and scan the program's sources for keys it lacks. The shipped table is loaded on first use and
 * shared by all threads, which is why the threading test must run before any other touches it.
 */
#include "records/OrloI18n.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <thread>
#include <vector>

using namespace OrloI18n;

namespace {

// The codes that may label a text. "auto" is missing on purpose, being a choice that still has to
// be resolved.
const QStringList kConcreteLanguages = {QStringLiteral("en"), QStringLiteral("vi"), QStringLiteral("fr"),
                                        QStringLiteral("de"), QStringLiteral("ja"), QStringLiteral("ko"),
                                        QStringLiteral("zh")};

// Collects a set, so order and repetition do not matter: "{1} of {0}" and "{0}: {1}, {0}" count as
// equal. Translations may thus rearrange a sentence, but not lose or invent a value.
QSet<QString> placeholdersIn(const QString &text) {
    static const QRegularExpression placeholder(QStringLiteral("\\{\\d+\\}"));
    QSet<QString> found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

// Each entry after the first lacks something, so that every step of the fallback can be reached:
// only English, no English, and no text in any language.
Table sampleTable() {
    Table table;
    table.insert(QStringLiteral("greet"), {{QStringLiteral("en"), QStringLiteral("Hello")},
                                           {QStringLiteral("vi"), QStringLiteral("Xin chào")},
                                           {QStringLiteral("ja"), QStringLiteral("こんにちは")}});
    table.insert(QStringLiteral("only_en"), {{QStringLiteral("en"), QStringLiteral("English only")}});
    table.insert(QStringLiteral("no_en"), {{QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
                                           {QStringLiteral("fr"), QStringLiteral("Français")}});
    table.insert(QStringLiteral("empty_map"), {});
    return table;
}

// Unescapes the few escapes a C++ or QML string literal key may hold.
QString unescapeLiteral(const QString &raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // A backslash in last place has nothing to escape and is copied as it is. Otherwise the
        // index moves past the escaped character, so that the second of two backslashes does not
        // start a new escape.
        if (raw.at(i) == QLatin1Char('\\') && i + 1 < raw.size()) {
            const QChar next = raw.at(++i);
            if (next == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (next == QLatin1Char('t'))
                out += QLatin1Char('\t');
            else
                out += next;
        } else {
            out += raw.at(i);
        }
    }
    return out;
}

} // namespace

// QtTest runs the private slots in the order of their declaration, so new tests belong after the
// first one. A slot ending in _data fills the rows for the slot of the same name without that
// ending, which then runs once per row.
class tst_OrloI18n : public QObject {
    Q_OBJECT

private slots:
    // Runs first, so that several threads race for the very first load of the table.
    void concurrentFirstUseLoadsOnce();

    void supportedLanguagesInPickerOrder();

    void normalizeLang_data();
    void normalizeLang();
    void normalizeLangKeepsFollowDeviceApartFromConcrete();

    void resolveEffectiveLang_data();
    void resolveEffectiveLang();

    void deviceLangFrom_data();
    void deviceLangFrom();
    void deviceLanguageIsConcreteAndConsistent();

    void lookupFallbackChain_data();
    void lookupFallbackChain();
    void lookupFollowDeviceLanguage_data();
    void lookupFollowDeviceLanguage();

    void parseTable_data();
    void parseTable();

    void fillPlaceholders_data();
    void fillPlaceholders();
    void tfDescribesValues();
    void tfOnTheShippedTable();

    void resourceIsCompleteInEveryLanguage();
    void legalKeysExistForEveryMode();
    void keysUsedInSourcesExist();
};

void tst_OrloI18n::concurrentFirstUseLoadsOnce() {
    constexpr int kThreads = 8;
    // The vector has its full size before the threads start and each writes only its own element,
    // so the results need no lock.
    std::vector<QString> results(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&results, i] { results[i] = t(QStringLiteral("not_paired_toast"), QStringLiteral("vi")); });
    for (auto &thread : threads)
        thread.join();
    for (const QString &result : results) {
        QCOMPARE(result, results.front());
        // A lookup that finds no entry returns the key, so getting the key back would mean that a
        // thread read the table before it was filled.
        QVERIFY(result != QStringLiteral("not_paired_toast"));
    }
}

void tst_OrloI18n::supportedLanguagesInPickerOrder() {
    // The order is part of the contract, as the lists are compared element by element. Each
    // language is named in its own tongue, and "auto" comes first.
    const QList<LanguageOption> expected = {
        {QStringLiteral("auto"), QStringLiteral("Auto")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("ko"), QStringLiteral("한국어")},
        {QStringLiteral("zh"), QStringLiteral("中文")},
    };
    QCOMPARE(supportedLanguages(), expected);
}

void tst_OrloI18n::normalizeLang_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // No value at all means English here, not "auto". Following the device on an empty value is
    // the job of resolveEffectiveLang() and lookup.
    QTest::newRow("null") << QString() << "en";
    QTest::newRow("empty") << ""
                           << "en";
    QTest::newRow("blanks") << " \t\n"
                            << "en";
    QTest::newRow("system") << "system"
                            << "auto";
    QTest::newRow("SYSTEM with blanks") << "  SYSTEM\n"
                                        << "auto";
    QTest::newRow("Auto") << "Auto"
                          << "auto";
    // The choice words must match as a whole. Were "auto" taken as a prefix, this row would give
    // "auto" instead of falling through to English.
    QTest::newRow("automatic is no choice word") << "automatic"
                                                 << "en";
    QTest::newRow("EN") << "EN"
                        << "en";
    // Full names work where their first two letters happen to be the code, as with "Deutsch" and
    // de.
    QTest::newRow("english") << "english"
                             << "en";
    QTest::newRow("en-GB") << "en-GB"
                           << "en";
    QTest::newRow("vi-VN") << "vi-VN"
                           << "vi";
    QTest::newRow("VI-vn with blanks") << " VI-vn "
                                       << "vi";
    QTest::newRow("fr_CA") << "fr_CA"
                           << "fr";
    QTest::newRow("Deutsch") << "Deutsch"
                             << "de";
    QTest::newRow("ja-JP") << "ja-JP"
                           << "ja";
    QTest::newRow("ko") << "ko"
                        << "ko";
    QTest::newRow("zh-Hans") << "zh-Hans"
                             << "zh";
    QTest::newRow("zh-Hant-TW") << "zh-Hant-TW"
                                << "zh";
    // A language without translations becomes English, so the result is always a code from the
    // picker.
    QTest::newRow("pt-BR") << "pt-BR"
                           << "en";
    QTest::newRow("unknown") << "xx"
                             << "en";
    QTest::newRow("single letter") << "v"
                                   << "en";
}

void tst_OrloI18n::normalizeLang() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(OrloI18n::normalizeLang(value), expected);
}

void tst_OrloI18n::normalizeLangKeepsFollowDeviceApartFromConcrete() {
    // A stored choice of "auto"/"system" must stay a non-choice; only the concrete reduction makes it "en".
    for (const QString &choice : {QStringLiteral("auto"), QStringLiteral(" System ")}) {
        QCOMPARE(OrloI18n::normalizeLang(choice), QStringLiteral("auto"));
        // The concrete form has no way to say "follow the device", so it reduces the word to
        // English like any unknown value. Using it on a stored setting would therefore lose the
        // user's choice.
        QCOMPARE(detail::normalizeConcreteLang(choice), QStringLiteral("en"));
    }
    // Every picker code survives normalisation unchanged.
    for (const LanguageOption &option : supportedLanguages())
        QCOMPARE(OrloI18n::normalizeLang(option.code), option.code);
}

void tst_OrloI18n::resolveEffectiveLang_data() {
    QTest::addColumn<QString>("override");
    QTest::addColumn<QString>("serverLang");
    QTest::addColumn<QString>("expected"); // "device" stands for the device language

    // An override of "auto" counts as no override, so the server's language is taken.
    QTest::newRow("auto override, server fr") << "auto"
                                              << "fr"
                                              << "fr";
    QTest::newRow("override wins") << "ja"
                                   << "fr"
                                   << "ja";
    QTest::newRow("no override, server system") << QString() << "system"
                                                << "device";
    QTest::newRow("both null") << QString() << QString() << "device";
    QTest::newRow("both blank") << "  "
                                << "\n"
                                << "device";
    QTest::newRow("SYSTEM override, server de-DE") << "SYSTEM"
                                                   << "de-DE"
                                                   << "de";
    QTest::newRow("override region tag") << " zh-Hant "
                                         << ""
                                         << "zh";
    // An unknown override is still a choice: it becomes English and does not give way to the
    // server's French.
    QTest::newRow("unknown override is English") << "pt-BR"
                                                 << "fr"
                                                 << "en";
    QTest::newRow("both follow device") << "Auto"
                                        << "AUTO"
                                        << "device";
    QTest::newRow("server only") << ""
                                 << "KO-kr"
                                 << "ko";
}

void tst_OrloI18n::resolveEffectiveLang() {
    QFETCH(QString, override);
    QFETCH(QString, serverLang);
    QFETCH(QString, expected);
    // The language of the machine running the tests is not known in advance, so the marker is
    // replaced at run time.
    if (expected == QStringLiteral("device"))
        expected = detail::deviceDefaultLang();
    QCOMPARE(OrloI18n::resolveEffectiveLang(override, serverLang), expected);
}

void tst_OrloI18n::deviceLangFrom_data() {
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("localeCode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first preferred") << QStringList{"vi-VN", "en-US"} << "fr"
                                     << "vi";
    // Only the first preferred language is considered. pt-BR has no translation and gives English,
    // although vi follows in the list and the locale says de.
    QTest::newRow("first preferred even if unknown") << QStringList{"pt-BR", "vi"} << "de"
                                                     << "en";
    QTest::newRow("no preferred, locale") << QStringList{} << "fr"
                                          << "fr";
    // An empty first entry sends the choice to the locale, not to the next entry: the result is ko
    // and not ja.
    QTest::newRow("empty first preferred, locale") << QStringList{"", "ja"} << "ko"
                                                   << "ko";
    QTest::newRow("nothing at all") << QStringList{} << ""
                                    << "en";
    QTest::newRow("C locale") << QStringList{"C"} << ""
                              << "en";
}

void tst_OrloI18n::deviceLangFrom() {
    QFETCH(QStringList, preferred);
    QFETCH(QString, localeCode);
    QFETCH(QString, expected);
    QCOMPARE(detail::deviceLangFrom(preferred, localeCode), expected);
}

void tst_OrloI18n::deviceLanguageIsConcreteAndConsistent() {
    const QString device = detail::deviceDefaultLang();
    QVERIFY2(kConcreteLanguages.contains(device), qPrintable(device));
    QCOMPARE(OrloI18n::resolveEffectiveLang(), device);
    const QLocale system = QLocale::system();
    // The C locale and "any language" name no real language, so they are passed on as an empty
    // code, which leaves the choice to the list of interface languages or to English.
    const QString code = (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
                             ? QString()
                             : QLocale::languageToCode(system.language());
    // The device language must equal what the pure function makes of the same system values; this
    // ties the table-driven cases above to the real lookup.
    QCOMPARE(detail::deviceLangFrom(system.uiLanguages(), code), device);
}

void tst_OrloI18n::lookupFallbackChain_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("expected");
    QTest::newRow("own language") << "greet"
                                  << "vi"
                                  << "Xin chào";
    // The language is normalised before the search, so case, region and blanks around it do not
    // matter. Keys get no such treatment, as the rows further down show.
    QTest::newRow("language tag in capitals") << "greet"
                                              << "VI-vn"
                                              << "Xin chào";
    QTest::newRow("language with blanks") << "greet"
                                          << " ja-JP\n"
                                          << "こんにちは";
    QTest::newRow("missing language -> English") << "greet"
                                                 << "fr"
                                                 << "Hello";
    QTest::newRow("unknown language -> English") << "greet"
                                                 << "pt-BR"
                                                 << "Hello";
    QTest::newRow("only English, any language") << "only_en"
                                                << "ko"
                                                << "English only";
    QTest::newRow("no English -> key") << "no_en"
                                       << "de"
                                       << "no_en";
    QTest::newRow("no English, own language") << "no_en"
                                              << "fr-CA"
                                              << "Français";
    QTest::newRow("empty map -> key") << "empty_map"
                                      << "vi"
                                      << "empty_map";
    // The key comes back exactly as given, with its trailing blank, so nothing may be trimmed on
    // the way.
    QTest::newRow("unknown key unchanged") << "Some Key "
                                           << "vi"
                                           << "Some Key ";
    QTest::newRow("key is case-sensitive") << "GREET"
                                           << "vi"
                                           << "GREET";
    QTest::newRow("key is not trimmed") << " greet"
                                        << "vi"
                                        << " greet";
    // The sample table has no such entry. Keys written as English sentences stay readable even
    // when their entry is missing.
    QTest::newRow("English sentence key reads as English") << "Scroll to latest"
                                                           << "ja"
                                                           << "Scroll to latest";
}

void tst_OrloI18n::lookupFallbackChain() {
    QFETCH(QString, key);
    QFETCH(QString, lang);
    QFETCH(QString, expected);
    QCOMPARE(detail::lookup(sampleTable(), key, lang), expected);
}

// Every spelling of "no concrete choice" must follow the device, including the empty and the null
// string. This differs from normalizeLang(), which turns empty values into English.
void tst_OrloI18n::lookupFollowDeviceLanguage_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("null") << QString();
    QTest::newRow("empty") << "";
    QTest::newRow("auto") << "auto";
    QTest::newRow("AUTO with blanks") << "  AUTO ";
    QTest::newRow("System") << "System";
    QTest::newRow("system with newline") << "system\n";
}

void tst_OrloI18n::lookupFollowDeviceLanguage() {
    QFETCH(QString, lang);
    const Table table = sampleTable();
    const QString device = detail::deviceDefaultLang();
    // Compared with a lookup in the device language rather than with a fixed text, so the test
    // holds on any machine.
    QCOMPARE(detail::lookup(table, QStringLiteral("greet"), lang),
             detail::lookup(table, QStringLiteral("greet"), device));
    // The same rule is checked through t(), which reads the shipped table instead of the sample.
    QCOMPARE(t(QStringLiteral("New conversation"), lang), t(QStringLiteral("New conversation"), device));
}

void tst_OrloI18n::parseTable_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("keys");
    QTest::newRow("valid") << QByteArray("{\"a\": {\"en\": \"A\", \"vi\": \"Á\"}, \"b\": {\"en\": \"B\"}}")
                           << 2;
    QTest::newRow("empty inner map is fine") << QByteArray("{\"a\": {}}") << 1;
    QTest::newRow("empty object") << QByteArray("{}") << 0;
    QTest::newRow("no bytes") << QByteArray() << 0;
    QTest::newRow("not JSON") << QByteArray("{\"a\": ") << 0;
    QTest::newRow("top level array") << QByteArray("[{\"en\": \"A\"}]") << 0;
    // One bad text empties the whole table, even though "a" is sound, so a damaged resource cannot
    // pass as a partly translated one.
    QTest::newRow("one text is a number") << QByteArray("{\"a\": {\"en\": \"A\"}, \"b\": {\"en\": 1}}") << 0;
    QTest::newRow("one text is null") << QByteArray("{\"a\": {\"en\": null}}") << 0;
    QTest::newRow("one entry is a string") << QByteArray("{\"a\": {\"en\": \"A\"}, \"b\": \"B\"}") << 0;
    QTest::newRow("one text is an object") << QByteArray("{\"a\": {\"en\": {\"x\": \"y\"}}}") << 0;
}

void tst_OrloI18n::parseTable() {
    QFETCH(QByteArray, json);
    QFETCH(int, keys);
    const Table table = detail::parseTable(json);
    QCOMPARE(table.size(), keys);
    // Only the "valid" row has two keys, so the content check applies to it alone.
    if (keys == 2)
        QCOMPARE(detail::lookup(table, QStringLiteral("a"), QStringLiteral("vi")), QStringLiteral("Á"));
}

void tst_OrloI18n::fillPlaceholders_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one value") << "Paired successfully with {0}" << QStringList{"Desk"}
                               << "Paired successfully with Desk";
    QTest::newRow("no values keeps placeholder")
        << "Paired successfully with {0}" << QStringList{} << "Paired successfully with {0}";
    // Values go in one index after the other, and inserted text is searched again for later
    // indexes: {0} first gives "{1} {1}", then {1} turns both into x. A single pass over the
    // original text would give "{1} x" instead.
    QTest::newRow("later placeholder in an earlier value") << "{0} {1}" << QStringList{"{1}", "x"} << "x x";
    QTest::newRow("repeated placeholder") << "{0}-{0}-{0}" << QStringList{"a"} << "a-a-a";
    QTest::newRow("missing value stays") << "{0} and {1}" << QStringList{"a"} << "a and {1}";
    QTest::newRow("surplus values ignored") << "{0}" << QStringList{"a", "b", "c"} << "a";
    QTest::newRow("out of range index stays") << "{7}" << QStringList{"a", "b"} << "{7}";
    QTest::newRow("negative index stays") << "{-1}" << QStringList{"a"} << "{-1}";
    // Only the plain decimal form is a placeholder; leading zeros and blanks make it ordinary
    // text.
    QTest::newRow("padded index stays") << "{00} { 0}" << QStringList{"a"} << "{00} { 0}";
    // {10} takes the eleventh value, k, and {1} the second, b. The closing brace keeps {1} from
    // matching the start of {10}.
    QTest::newRow("two-digit index") << "{10}{1}"
                                     << QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}
                                     << "kb";
    QTest::newRow("value with braces is literal") << "<{0}>" << QStringList{"{x}"} << "<{x}>";
    QTest::newRow("empty text") << "" << QStringList{"a"} << "";
    QTest::newRow("empty value") << "[{0}]" << QStringList{""} << "[]";
}

void tst_OrloI18n::fillPlaceholders() {
    QFETCH(QString, text);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    QCOMPARE(detail::fillPlaceholders(text, values), expected);
}

void tst_OrloI18n::tfDescribesValues() {
    // A key with no entry reads as itself, so these test the filling alone.
    const QString key = QStringLiteral("{0}|{1}|{2}|{3}|{4}|{5}");
    // Numbers and truth values are turned into text independently of the language. A whole double
    // keeps its fraction, so 25.0 reads "25.0" while the integer 25 reads "25".
    QCOMPARE(tf(key, QStringLiteral("en"), 25, qint64(-3), true, 2.5, 25.0, QStringLiteral("pc")),
             QStringLiteral("25|-3|true|2.5|25.0|pc"));
    // A plain char string is read as UTF-8; as Latin-1 the "é" would come out as two characters.
    QCOMPARE(tf(QStringLiteral("{0}{1}"), QStringLiteral("en"), "utf8 é", QStringView(u"view")),
             QStringLiteral("utf8 éview"));
    QCOMPARE(tf(QStringLiteral("{0}"), QStringLiteral("en")), QStringLiteral("{0}"));
    // A list passed as the one argument is spread over the placeholders, and does not fill {0} as
    // a whole.
    QCOMPARE(tf(QStringLiteral("{0} {1}"), QStringLiteral("en"), QStringList{"a", "b"}),
             QStringLiteral("a b"));
}

void tst_OrloI18n::tfOnTheShippedTable() {
    QCOMPARE(tf(QStringLiteral("Paired successfully with {0}"), QStringLiteral("en"), QStringLiteral("Desk")),
             QStringLiteral("Paired successfully with Desk"));
    // The region tag is reduced to vi before the lookup, and the value is filled into the
    // translated text, not into the key.
    QCOMPARE(
        tf(QStringLiteral("Paired successfully with {0}"), QStringLiteral("vi-VN"), QStringLiteral("Desk")),
        QStringLiteral("Đã ghép đôi thành công với Desk"));
    // With no value given the placeholder stays visible, which also shows that the German text has
    // one.
    const QString withoutValue = tf(QStringLiteral("saved_pcs_section_fmt"), QStringLiteral("de"));
    QVERIFY2(withoutValue.contains(QStringLiteral("{0}")), qPrintable(withoutValue));
    QVERIFY(tf(QStringLiteral("saved_pcs_section_fmt"), QStringLiteral("ja"), 3).contains(QLatin1Char('3')));
}

void tst_OrloI18n::resourceIsCompleteInEveryLanguage() {
    const Table &table = detail::translations();
    // The checks below loop over the entries, so an empty table would pass them all. The limit
    // catches a resource that is missing or was refused by the parser.
    QVERIFY2(table.size() > 100, "the translation resource did not load");
    // Tells identifiers such as not_paired_toast from keys that are English sentences. "Scroll to
    // latest" does not match because of its capital and its blanks.
    static const QRegularExpression idKey(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)*$"));
    // Problems are gathered and reported together, so one run names every entry that needs work.
    QStringList problems;
    for (auto entry = table.constBegin(); entry != table.constEnd(); ++entry) {
        const QString &key = entry.key();
        const auto &texts = entry.value();
        // English sets the standard for the placeholders, as it is the text that other languages
        // fall back to.
        const QSet<QString> englishPlaceholders = placeholdersIn(texts.value(QStringLiteral("en")));
        for (const QString &language : kConcreteLanguages) {
            const QString text = texts.value(language);
            // Only the first problem per language is noted, since comparing the placeholders of an
            // absent text would just report the same gap twice.
            if (text.trimmed().isEmpty())
                problems << QStringLiteral("%1: no %2 text").arg(key, language);
            else if (placeholdersIn(text) != englishPlaceholders)
                problems << QStringLiteral("%1: %2 placeholders differ from English").arg(key, language);
            else if (text != text.trimmed())
                problems << QStringLiteral("%1: %2 text has blanks around it").arg(key, language);
        }
        // The opposite direction: a text under a code that no reader can choose, such as a
        // mistyped one, would otherwise go unnoticed.
        for (auto text = texts.constBegin(); text != texts.constEnd(); ++text) {
            if (!kConcreteLanguages.contains(text.key()))
                problems << QStringLiteral("%1: unknown language %2").arg(key, text.key());
        }
        // A key written as an English sentence is its own English text.
        if (!idKey.match(key).hasMatch() && texts.value(QStringLiteral("en")) != key)
            problems << QStringLiteral("%1: English text differs from the key").arg(key);
        // Applies to sentence keys only. A missing entry shows the key itself, so it must offer
        // the same places to fill as its English text.
        if (placeholdersIn(key) != englishPlaceholders && !idKey.match(key).hasMatch())
            problems << QStringLiteral("%1: placeholders differ from the key").arg(key);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void tst_OrloI18n::legalKeysExistForEveryMode() {
    // The legal sheet builds these keys at run time, so no source scan can find them.
    const Table &table = detail::translations();
    QStringList missing;
    for (const char *mode : {"legal_terms", "legal_privacy", "legal_licenses"}) {
        const QString prefix = QString::fromLatin1(mode);
        QStringList keys = {prefix + QStringLiteral("_title"), prefix + QStringLiteral("_intro")};
        // Each mode needs a title, an intro and four texts for each of three sections, such as
        // legal_terms_s1_group. That makes 14 keys per mode and 42 in all.
        for (int section = 1; section <= 3; ++section) {
            for (const char *part : {"_group", "_title", "_detail", "_sub"})
                keys << prefix + QStringLiteral("_s") + QString::number(section) + QString::fromLatin1(part);
        }
        for (const QString &key : keys) {
            if (!table.contains(key))
                missing << key;
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
}

void tst_OrloI18n::keysUsedInSourcesExist() {
    // OVALIN_SOURCE_DIR has to be defined by the build as a string literal, since it is joined
    // with "/src" at compile time.
    const QString srcDir = QStringLiteral(OVALIN_SOURCE_DIR "/src");
    // Without this check a wrong path would leave nothing to scan, and the test would pass without
    // having looked at a file.
    QVERIFY2(QDir(srcDir).exists(), qPrintable(srcDir));
    // OrloI18n::t("key", ...), OrloI18n::tf(QStringLiteral("key"), ...), and from QML I18n.t("key", ...)
    // and OrloKit.t("key", ...).
    static const QRegularExpression call(
        QStringLiteral("(?:\\bOrloI18n::|\\b[A-Za-z_]*[Ii]18n\\.|\\bOrloKit[.:]{1,2})tf?\\(\\s*"
                       "(?:QStringLiteral\\(\\s*|QLatin1String\\(\\s*)?u?"
                       "\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
    const Table &table = detail::translations();
    QStringList missing;
    int found = 0;
    QDirIterator files(srcDir, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QString source = QString::fromUtf8(file.readAll());
        for (auto it = call.globalMatch(source); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // The first group of the pattern is the text between the quotes as it stands in the
            // source, so escapes must be resolved before it can match a key of the table.
            const QString key = unescapeLiteral(match.captured(1));
            ++found;
            if (!table.contains(key)) {
                // The line is the number of newlines before the match plus one: a call on the
                // first line has none before it and reports 1. It is worked out only for missing
                // keys, as it copies the source up to the match.
                const int line = source.left(match.capturedStart()).count(QLatin1Char('\n')) + 1;
                missing << QStringLiteral("%1:%2: \"%3\"")
                               .arg(QDir(srcDir).relativeFilePath(path))
                               .arg(line)
                               .arg(key);
            }
        }
    }
    // The count shows how many calls the pattern recognised. Keys held in variables or put
    // together at run time are not among them, which is why the legal keys have a test of their
    // own.
    qInfo("%d translated literals checked", found);
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("keys missing from orlo_i18n.json:\n") +
                                           missing.join(QLatin1Char('\n'))));
}

// Provides main() with a QCoreApplication, so the tests need no display. The moc output is
// included below because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(tst_OrloI18n)
#include "tst_OrloI18n.moc"
