/*
 * Picks the language in force and finds the text of a key in it. t() hands the table from
 * detail::translations() to detail::lookup(), and tf() passes the text found on to
 * detail::fillPlaceholders(). Each language value is trimmed and lower-cased first, then tested
 * for "auto" or "system", and only then cut down to a concrete code. That order matters, because
 * the prefix test knows nothing of "auto" and would turn it into "en".
 */
#include "OrloI18n.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>

#include <array>
#include <cmath>

namespace OrloI18n {

namespace {

// Makes comparisons blind to case and outer blanks: " VI-vn " becomes "vi-vn".
QString clean(const QString &value) {
    return value.trimmed().toLower();
}

bool isFollowDevice(const QString &cleaned) {
    return cleaned == QLatin1String("auto") || cleaned == QLatin1String("system");
}

} // namespace

const QList<LanguageOption> &supportedLanguages() {
    // The concrete codes here must match what detail::normalizeConcreteLang() can return. A
    // language added here alone would be offered but reduced to "en" when chosen.
    static const QList<LanguageOption> languages = {
        {QStringLiteral("auto"), QStringLiteral("Auto")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("ko"), QStringLiteral("한국어")},
        {QStringLiteral("zh"), QStringLiteral("中文")},
    };
    return languages;
}

QString normalizeLang(const QString &value) {
    const QString cleaned = clean(value);
    if (isFollowDevice(cleaned))
        return QStringLiteral("auto");
    return detail::normalizeConcreteLang(cleaned);
}

// The first real choice ends the search, even one that is not supported: override "es" gives "en"
// and serverLang is not consulted. Override "system" with serverLang "fr-CA" gives "fr".
QString resolveEffectiveLang(const QString &override, const QString &serverLang) {
    const QString cleanedOverride = clean(override);
    if (!cleanedOverride.isEmpty() && !isFollowDevice(cleanedOverride))
        return detail::normalizeConcreteLang(cleanedOverride);
    const QString cleanedServer = clean(serverLang);
    if (!cleanedServer.isEmpty() && !isFollowDevice(cleanedServer))
        return detail::normalizeConcreteLang(cleanedServer);
    return detail::deviceDefaultLang();
}

void preload() {
    (void)detail::translations();
}

QString t(const QString &key, const QString &lang) {
    return detail::lookup(detail::translations(), key, lang);
}

// The variadic tf() in the header turns its values into texts and ends here.
QString tf(const QString &key, const QString &lang, const QStringList &values) {
    return detail::fillPlaceholders(t(key, lang), values);
}

namespace detail {

QString describeDouble(double value) {
    // NaN and the infinities are handled first: their texts hold neither '.' nor 'e', so the step
    // below would give "nan.0".
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // The shortest form that reads back as the same double: 0.1 stays "0.1", while 1e+20 has an
    // 'e' and gets no ".0".
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A whole number keeps its decimal point, so 25.0 reads "25.0" and not "25".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString normalizeConcreteLang(const QString &value) {
    static const std::array<QLatin1String, 6> prefixes = {
        QLatin1String("vi"), QLatin1String("fr"), QLatin1String("de"),
        QLatin1String("ja"), QLatin1String("ko"), QLatin1String("zh"),
    };
    const QString cleaned = clean(value);
    for (const QLatin1String &prefix : prefixes) {
        // Region and script are dropped: "zh-hant-tw" gives "zh". Only the start is compared, so
        // longer words with the same first two letters match too.
        if (cleaned.startsWith(prefix))
            return QString(prefix);
    }
    return QStringLiteral("en");
}

QString deviceLangFrom(const QStringList &preferredLanguages, const QString &localeLanguageCode) {
    // Only the first preferred language counts. With "es-ES" before "fr-FR" the result is "en",
    // not "fr".
    if (!preferredLanguages.isEmpty() && !preferredLanguages.first().isEmpty())
        return normalizeConcreteLang(preferredLanguages.first());
    return normalizeConcreteLang(localeLanguageCode);
}

QString deviceDefaultLang() {
    const QLocale system = QLocale::system();
    QString code;
    // For the C locale or no particular language the code stays empty, which ends as "en" if the
    // preferred list gives nothing either.
    if (system.language() != QLocale::C && system.language() != QLocale::AnyLanguage)
        code = QLocale::languageToCode(system.language());
    return deviceLangFrom(system.uiLanguages(), code);
}

Table parseTable(const QByteArray &json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Valid JSON with an array at the top is refused here as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject root = document.object();
    Table table;
    table.reserve(root.size());
    for (auto entry = root.begin(); entry != root.end(); ++entry) {
        if (!entry.value().isObject())
            return {};
        const QJsonObject texts = entry.value().toObject();
        QHash<QString, QString> byLanguage;
        byLanguage.reserve(texts.size());
        for (auto text = texts.begin(); text != texts.end(); ++text) {
            if (!text.value().isString())
                return {};
            byLanguage.insert(text.key(), text.value().toString());
        }
        table.insert(entry.key(), byLanguage);
    }
    return table;
}

QString lookup(const Table &table, const QString &key, const QString &lang) {
    const QString cleaned = clean(lang);
    // "auto" must be caught before the prefix test. Two empty choices lead resolveEffectiveLang()
    // straight to the device language, which is asked for again at each such lookup.
    const QString language = (cleaned.isEmpty() || isFollowDevice(cleaned))
                                 ? resolveEffectiveLang(QString(), QString())
                                 : normalizeConcreteLang(cleaned);
    const auto entry = table.constFind(key);
    if (entry == table.constEnd())
        return key;
    const auto text = entry->constFind(language);
    // A text that is present but empty counts as found; only an absent one leads on to English.
    if (text != entry->constEnd())
        return *text;
    const auto english = entry->constFind(QStringLiteral("en"));
    if (english != entry->constEnd())
        return *english;
    return key;
}

// Every occurrence of a placeholder is replaced, and inserted values are searched again in later
// rounds. "{0} of {1}" with the values "{1}" and "x" becomes "{1} of {1}", then "x of x".
QString fillPlaceholders(QString text, const QStringList &values) {
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString placeholder = QLatin1Char('{') + QString::number(i) + QLatin1Char('}');
        text.replace(placeholder, values.at(i), Qt::CaseSensitive);
    }
    return text;
}

const Table &translations() {
    // A missing or unreadable resource leaves the table empty; lookups then show their keys.
    static const Table table = [] {
        QFile file(QStringLiteral(":/orlo_i18n.json"));
        if (!file.open(QIODevice::ReadOnly))
            return Table{};
        return parseTable(file.readAll());
    }();
    return table;
}

} // namespace detail

} // namespace OrloI18n
