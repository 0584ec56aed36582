#pragma once

#include <optional>
#include <QObject>
#include <QString>

struct OrloQrParseResult;
enum class OrloQrRefusal;

// A pairing payload read from a QR code or a pairing link. Only ever produced by parse(); every returned
// payload has a non-empty tok, at least one address, and an ek that is empty or a usable key.
struct OrloQrPayload {
    Q_GADGET
    Q_PROPERTY(qint64 version MEMBER version)
    Q_PROPERTY(QString app MEMBER app)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString lan MEMBER lan)
    Q_PROPERTY(QString ts MEMBER ts)
    Q_PROPERTY(QString ext MEMBER ext)
    Q_PROPERTY(QString pcId MEMBER pcId)
public:
    qint64 version = 1;
    QString app;  // always "ovalin"
    QString name; // "Ovalin-PC" when absent
    QString lan;  // normalised base URLs, may be empty
    QString ts;
    QString ext;
    QString tok; // pairing token, never empty
    QString ek;  // end-to-end key in base64, empty when the PC gave none
    QString pcId;

    bool operator==(const OrloQrPayload &) const = default;

    // Reads a pairing payload (JSON object with "app": "ovalin", or a link with scheme "ovalin" or an
    // "app=ovalin" item); nullopt when refused. Pure, any thread.
    static std::optional<OrloQrPayload> parse(const QString &text);
    // The same, telling why a text was refused.
    static OrloQrParseResult parseWithReason(const QString &text);
    // An English sentence telling the user why a text was refused; it doubles as the translation key
    // (OrloI18n falls back to the key itself). Empty for an accepted payload.
    static QString refusalMessageKey(OrloQrRefusal refusal);

    // Turns an address into a base URL: adds "http://" and ":18788" to a bare host; a text that already
    // has an http(s) scheme is returned as it stands (trailing "/" removed). Empty in, empty out.
    static QString normalizeServerUrl(const QString &address);
};

// Why a text was refused, for the pairing sheets to explain.
enum class OrloQrRefusal {
    None,           // accepted
    Empty,          // blank text
    NotPairing,     // neither a JSON object nor a link of this app
    MissingToken,   // no pairing token
    MissingAddress, // no address to reach the PC
    InvalidKey,     // an end-to-end key is present but is not 32 bytes of base64: never pair in the clear
};

struct OrloQrParseResult {
    std::optional<OrloQrPayload> payload;
    OrloQrRefusal refusal = OrloQrRefusal::NotPairing;
};
