#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <type_traits>

// The client's language rules and its translation table.
//
// Every user text goes through t()/tf() with a language code. A language code is reduced to one of the
// seven concrete codes "en", "vi", "fr", "de", "ja", "ko", "zh"; the choice "auto" (stored or received
// as "system" too) follows the device. The table is read once, on first use, from the resource
// ":/orlo_i18n.json": a JSON object mapping each text key to an object of language code -> text.
// A missing translation falls back to English, then to the key itself.
//
// Everything here may be called from any thread: the table is built once under the language's
// thread-safe static initialisation and is never written afterwards.
namespace OrloI18n {

// One entry of the language picker: the code and the language's name in that language.
struct LanguageOption {
    QString code;
    QString nativeName;
    friend bool operator==(const LanguageOption &, const LanguageOption &) = default;
};

// text key -> (language code -> text)
using Table = QHash<QString, QHash<QString, QString>>;

// "auto" first, then the seven concrete languages, in the order the picker shows them.
const QList<LanguageOption> &supportedLanguages();

// Reduces a stored language choice to "auto" or one of the seven codes. "auto" and "system" (any case,
// blanks around) stay "auto", so a caller that treats the result as an override can tell "follow the
// device" apart from a real choice; every other value, the empty one included, becomes a concrete code.
QString normalizeLang(const QString &value = QString());

// The concrete language in force: the override unless it is empty, "auto" or "system"; else the PC's
// language under the same rule; else the device language. Always one of the seven codes.
QString resolveEffectiveLang(const QString &override = QString(), const QString &serverLang = QString());

// The key's text in `lang` (empty, "auto" or "system" mean the device language), else its English
// text, else the key unchanged.
QString t(const QString &key, const QString &lang);

// Reads the table now rather than at the first lookup, for a worker that reads it ahead of the first
// view; a lookup made meanwhile waits for it.
void preload();

// t(), then "{i}" replaced by values[i] for i = 0, 1, ... one after another on the growing text.
// Placeholders without a value stay; surplus values are ignored.
QString tf(const QString &key, const QString &lang, const QStringList &values);

namespace detail {

template <typename> inline constexpr bool kAlwaysFalse = false;

QString describeDouble(double value);

// The text a value stands for in a formatted lookup.
template <typename T> QString describe(const T &value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_same_v<T, char>) {
        return QString(QChar::fromLatin1(value));
    } else if constexpr (std::is_integral_v<T>) {
        return QString::number(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return describeDouble(static_cast<double>(value));
    } else if constexpr (std::is_convertible_v<const T &, QString>) {
        return QString(value);
    } else if constexpr (requires { value.toString(); }) {
        return value.toString();
    } else {
        static_assert(kAlwaysFalse<T>, "tf() needs values with a text description");
    }
}

// The rules below are the building blocks of the public functions, kept visible for tests.

// Prefix test on the trimmed, lower-cased value: "vi", "fr", "de", "ja", "ko", "zh" in that order;
// anything else (empty, "en...", "auto", unknown) gives "en".
QString normalizeConcreteLang(const QString &value);

// The device language from the preferred-language list and the current locale's language code.
QString deviceLangFrom(const QStringList &preferredLanguages, const QString &localeLanguageCode);

// deviceLangFrom() fed from the system locale.
QString deviceDefaultLang();

// Reads a table from JSON. Anything but an object of objects of strings gives an empty table: one
// malformed entry empties the whole table.
Table parseTable(const QByteArray &json);

// The lookup of t() over a given table.
QString lookup(const Table &table, const QString &key, const QString &lang);

// The placeholder filling of tf() over a given text.
QString fillPlaceholders(QString text, const QStringList &values);

// The table read from the resource, built on first use.
const Table &translations();

} // namespace detail

// tf() with values of any type that has a text description (texts, numbers, booleans, values with a
// toString()).
template <typename... Args> QString tf(const QString &key, const QString &lang, const Args &...values) {
    return tf(key, lang, QStringList{detail::describe(values)...});
}

} // namespace OrloI18n
