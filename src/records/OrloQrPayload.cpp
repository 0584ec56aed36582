/*
 * Turns scanned or linked text into a checked pairing payload, or into the reason for refusing it.
 * The trimmed text is tried as JSON first, and only what is not a JSON object goes on to the link
 * reader. Both readers normalise the addresses and fill in defaults, then end in finish(), so
 * token, address and key are judged by the same rules in either form. A refusal carries no
 * payload, and its reason can be turned into a sentence for the user. Nothing is kept between
 * calls.
 */
#include "records/OrloQrPayload.h"

#include "records/OrloCrypto.h"

#include <cmath>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Compared with lower-cased input, so it has to stay in lower case itself.
const QString kApp = QStringLiteral("ovalin");
const QString kDefaultName = QStringLiteral("Ovalin-PC");

// A whole decimal integer with an optional sign, no blanks, within 64 bits.
std::optional<qint64> readDecimal(const QString &s) {
    if (s.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (s.at(0) == QLatin1Char('+') || s.at(0) == QLatin1Char('-'))
        i = 1;
    // A sign with no digit after it, "+" or "-", ends here.
    if (i >= s.size())
        return std::nullopt;
    // Checked by hand because toLongLong would skip blanks around the number; " 7" has to fail.
    for (qsizetype j = i; j < s.size(); ++j) {
        if (s.at(j) < QLatin1Char('0') || s.at(j) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    // toLongLong accepts a leading "+" and reports overflow through ok.
    const qint64 v = s.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

QString stringOrEmpty(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// An odd version never refuses a code: 2.0 gives 2 and "3" gives 3, while 2.5, true or a missing
// item gives 1.
qint64 versionFromJson(const QJsonValue &v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        // 2^63 itself is out of range; doubles below it convert exactly.
        if (std::isfinite(d) && std::floor(d) == d && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0)
            return qint64(d);
        return 1;
    }
    if (v.isString())
        return readDecimal(v.toString()).value_or(1);
    return 1;
}

OrloQrParseResult refuse(OrloQrRefusal r) {
    return {std::nullopt, r};
}

// Common final checks of both forms.
OrloQrParseResult finish(OrloQrPayload p) {
    // The order decides which reason is reported: a text with neither token nor address counts as
    // MissingToken.
    if (p.tok.isEmpty())
        return refuse(OrloQrRefusal::MissingToken);
    if (p.lan.isEmpty() && p.ts.isEmpty() && p.ext.isEmpty())
        return refuse(OrloQrRefusal::MissingAddress);
    // A key that is present but unusable would silently downgrade the link to clear text.
    if (!p.ek.isEmpty() && !OrloCrypto::isValidKeyB64(p.ek))
        return refuse(OrloQrRefusal::InvalidKey);
    // Set here for both forms, since a link may be accepted by its scheme alone and carry no "app"
    // item.
    p.app = kApp;
    return {p, OrloQrRefusal::None};
}

OrloQrParseResult readJsonObject(const QJsonObject &o) {
    // Checked before the rest, so that foreign JSON is reported as NotPairing and not as a pairing
    // code with missing parts.
    if (stringOrEmpty(o, "app").trimmed().toLower() != kApp)
        return refuse(OrloQrRefusal::NotPairing);
    OrloQrPayload p;
    p.version = versionFromJson(o.value(QLatin1String("v")));
    p.name = stringOrEmpty(o, "name").trimmed();
    if (p.name.isEmpty())
        p.name = kDefaultName;
    p.lan = OrloQrPayload::normalizeServerUrl(stringOrEmpty(o, "lan"));
    p.ts = OrloQrPayload::normalizeServerUrl(stringOrEmpty(o, "ts"));
    p.ext = OrloQrPayload::normalizeServerUrl(stringOrEmpty(o, "ext"));
    p.tok = stringOrEmpty(o, "tok").trimmed();
    p.ek = stringOrEmpty(o, "ek").trimmed();
    const QJsonValue pcId = o.value(QLatin1String("pc_id"));
    // "pc_id" wins whenever it is a string, even an empty one; "pcid" is read only when it is
    // absent or of another type.
    p.pcId = (pcId.isString() ? pcId.toString() : stringOrEmpty(o, "pcid")).trimmed();
    return finish(p);
}

OrloQrParseResult readLink(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery())
        return refuse(OrloQrRefusal::NotPairing);

    // Query items in order; only items written with "=" carry a value; later names win.
    QHash<QString, QString> items;
    // Kept encoded until after the split, so an escaped "&" or "=" inside a value does not cut it:
    // "tok=a%26b" yields the single value "a&b".
    const QString query = url.query(QUrl::FullyEncoded);
    const QStringList parts = query.split(QLatin1Char('&'));
    for (const QString &part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Names are stored in lower case, so the lookups below must use lower case too; "TOK=x" is
        // found as "tok". A "+" in a value stays a plus, which base64 keys rely on.
        const QString name = QUrl::fromPercentEncoding(part.left(eq).toUtf8()).toLower();
        const QString value = QUrl::fromPercentEncoding(part.mid(eq + 1).toUtf8());
        items.insert(name, value);
    }

    const bool schemeOk = url.scheme().toLower() == kApp;
    const bool appOk = items.value(QStringLiteral("app")).trimmed().toLower() == kApp;
    // Either sign is enough: the app's own scheme, or an "app" item in a link of another scheme.
    if (!schemeOk && !appOk)
        return refuse(OrloQrRefusal::NotPairing);

    OrloQrPayload p;
    p.lan = OrloQrPayload::normalizeServerUrl(items.value(QStringLiteral("lan")));
    p.ts = OrloQrPayload::normalizeServerUrl(items.value(QStringLiteral("ts")));
    p.ext = OrloQrPayload::normalizeServerUrl(items.value(QStringLiteral("ext")));
    const auto tokIt = items.constFind(QStringLiteral("tok"));
    // "token" is the fallback only when "tok" is absent. An empty "tok=" still hides it and leads
    // to MissingToken.
    p.tok = (tokIt != items.constEnd() ? *tokIt : items.value(QStringLiteral("token"))).trimmed();
    p.ek = items.value(QStringLiteral("ek")).trimmed();
    const auto idIt = items.constFind(QStringLiteral("pc_id"));
    p.pcId = (idIt != items.constEnd() ? *idIt : items.value(QStringLiteral("pcid"))).trimmed();
    p.name = items.value(QStringLiteral("name")).trimmed();
    if (p.name.isEmpty())
        p.name = kDefaultName;
    const auto vIt = items.constFind(QStringLiteral("v"));
    p.version = readDecimal(vIt != items.constEnd() ? *vIt : QStringLiteral("1")).value_or(1);
    return finish(p);
}

} // namespace

std::optional<OrloQrPayload> OrloQrPayload::parse(const QString &text) {
    return parseWithReason(text).payload;
}

OrloQrParseResult OrloQrPayload::parseWithReason(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return refuse(OrloQrRefusal::Empty);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &err);
    // A JSON array parses without error but is no object, so it goes on to the link reader.
    if (err.error == QJsonParseError::NoError && doc.isObject())
        return readJsonObject(doc.object()); // a JSON object is never re-read as a link
    return readLink(trimmed);
}

QString OrloQrPayload::normalizeServerUrl(const QString &address) {
    QString t = address.trimmed();
    // Callers can append a path beginning with "/" without doubling it, however many slashes were
    // typed at the end.
    while (t.endsWith(QLatin1Char('/')))
        t.chop(1);
    if (t.isEmpty())
        return QString();
    // Used only for the scheme test; the returned text keeps its own case.
    const QString lower = t.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")))
        return t;
    // For "pc/orlo/" the host is "pc", and the result is the http scheme, "pc", port 18788 and
    // then "/orlo".
    const qsizetype slash = t.indexOf(QLatin1Char('/'));
    const QString host = slash < 0 ? t : t.left(slash);
    QString out = QStringLiteral("http://") + host;
    // A colon in the host part means the port was given, so "pc:9000" keeps 9000.
    if (!host.contains(QLatin1Char(':')))
        out += QStringLiteral(":18788");
    if (slash >= 0)
        out += QLatin1Char('/') + t.mid(slash + 1);
    return out;
}

QString OrloQrPayload::refusalMessageKey(OrloQrRefusal refusal) {
    switch (refusal) {
    case OrloQrRefusal::None:
        return QString();
    case OrloQrRefusal::Empty:
    case OrloQrRefusal::NotPairing:
        return QStringLiteral("This is not an Ovalin pairing code.");
    case OrloQrRefusal::MissingToken:
        return QStringLiteral("The pairing code has no access token.");
    case OrloQrRefusal::MissingAddress:
        return QStringLiteral("The pairing code has no address for the PC.");
    case OrloQrRefusal::InvalidKey:
        return QStringLiteral(
            "The pairing code carries an invalid encryption key. Show a new code on the PC.");
    }
    return QString();
}
