#pragma once

#include <functional>
#include <optional>
#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The end-to-end cipher shared with the PC: AES-256-GCM with a 32-byte key given as standard base64,
// a fresh random 12-byte nonce per seal, a 16-byte tag after the ciphertext and no associated data.
// Every function is thread-safe and returns nullopt/false on any failure (wrong key, bad tag, short or
// malformed input); nothing is ever returned unauthenticated. The only state is a per-thread cache of
// the cipher set up for the key text last used, which changes no result.
namespace OrloCrypto {

inline constexpr char kEnvelopeVersion[] = "aes-256-gcm-v1"; // also the value of the E2EE headers
inline constexpr int kKeyBytes = 32;
inline constexpr int kNonceBytes = 12;
inline constexpr int kTagBytes = 16;

struct SealedBytes {
    QByteArray cipherAndTag; // ciphertext followed by the 16-byte tag
    QString ivB64;           // the nonce in base64

    bool operator==(const SealedBytes &) const = default;
};

// True when the trimmed text is strict, padded base64 of exactly 32 bytes.
bool isValidKeyB64(const QString &keyB64);

std::optional<SealedBytes> encryptBytes(const QByteArray &plain, const QString &keyB64);
std::optional<QByteArray> decryptBytes(const QString &ivB64, const QString &ctB64, const QString &keyB64);

// {"e2ee": "aes-256-gcm-v1", "iv": ..., "ct": ...} of the object's compact JSON text.
std::optional<QJsonObject> encryptJson(const QJsonObject &object, const QString &keyB64);
// The JSON object inside an envelope; nullopt when the object is no envelope, does not open with the
// key, or does not hold a JSON object.
std::optional<QJsonObject> decryptEnvelope(const QJsonObject &envelope, const QString &keyB64);

// The envelope of the object as the compact JSON text that goes on the wire in place of a body:
// the same envelope as encryptJson() gives, written without building a JSON object of it.
std::optional<QByteArray> encryptJsonText(const QJsonObject &object, const QString &keyB64);

// The object of a JSON text, as QJsonDocument reads it; nothing for any other text.
std::optional<QJsonObject> parseJsonObject(const QByteArray &text);

// JSON text received from the PC (an answer or a socket message), read once: its object, or the object
// inside when it is an envelope that opens under the key. An envelope that does not open is kept as it
// is, as is everything when the key is empty or unusable.
struct ReceivedJson {
    std::optional<QJsonObject> object; // nothing when the text is no JSON object
    bool opened = false;               // the object came out of an envelope
};
ReceivedJson openJsonText(const QByteArray &text, const QString &keyB64);
// The same, with the JSON texts (the text itself, or what an envelope holds) read by `parse`, which
// must give what QJsonDocument gives for an object (nothing for any other text). Of the texts it is
// given, the last one it reads into an object is the one the result comes from.
using JsonTextParser = std::function<std::optional<QJsonObject>(const QByteArray &json)>;
ReceivedJson openJsonTextWith(const QByteArray &text, const QString &keyB64, const JsonTextParser &parse);

} // namespace OrloCrypto
