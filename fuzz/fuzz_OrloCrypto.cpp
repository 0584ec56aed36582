// Fuzzes the envelope opener with arbitrary envelopes, and checks that sealed bytes open only untouched;
// checks the fast paths against the plain ones: received text against parsing then opening, the
// strict base64 decoder against its rule and Qt's decoder, the JSON writer against Qt's writer.
#include "records/OrloBase64.h"
#include "records/OrloCrypto.h"
#include "records/OrloJsonWriter.h"

#include <cstdint>
#include <cstdlib>
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString &fixedKey() {
    static const QString k = QString::fromLatin1(QByteArray(32, '\x5a').toBase64());
    return k;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 6) {
    case 0: {
        // Arbitrary JSON text as an envelope under the fixed key.
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        if (!doc.isObject())
            return 0;
        const auto opened = OrloCrypto::decryptEnvelope(doc.object(), fixedKey());
        if (opened) {
            // Whatever opens must seal and open again to the same object.
            const auto again = OrloCrypto::encryptJson(*opened, fixedKey());
            if (!again || OrloCrypto::decryptEnvelope(*again, fixedKey()) != opened)
                std::abort();
        }
        break;
    }
    case 1: {
        // Arbitrary nonce, sealed bytes and key texts, split at the first two NUL bytes.
        const QList<QByteArray> parts = bytes.split('\0');
        const QString iv = QString::fromUtf8(parts.value(0));
        const QString ct = QString::fromUtf8(parts.value(1));
        const QString key = parts.size() > 2 ? QString::fromUtf8(parts.value(2)) : fixedKey();
        const auto plain = OrloCrypto::decryptBytes(iv, ct, key);
        if (plain && !OrloCrypto::isValidKeyB64(key))
            std::abort();
        (void)OrloCrypto::isValidKeyB64(QString::fromUtf8(bytes));
        break;
    }
    case 2: {
        // Round trip, then one flipped bit anywhere must be refused.
        const auto sealed = OrloCrypto::encryptBytes(bytes, fixedKey());
        if (!sealed || sealed->cipherAndTag.size() != bytes.size() + OrloCrypto::kTagBytes)
            std::abort();
        const QString ct = QString::fromLatin1(sealed->cipherAndTag.toBase64());
        if (OrloCrypto::decryptBytes(sealed->ivB64, ct, fixedKey()) != std::optional<QByteArray>(bytes))
            std::abort();
        QByteArray bad = sealed->cipherAndTag;
        const qsizetype at = qsizetype(bytes.isEmpty() ? 0 : uint8_t(bytes.at(0))) % bad.size();
        bad[at] = char(bad[at] ^ 0x01);
        if (OrloCrypto::decryptBytes(sealed->ivB64, QString::fromLatin1(bad.toBase64()), fixedKey()))
            std::abort();
        break;
    }
    case 3: {
        // Received text: one read gives what parsing and then opening gives.
        const OrloCrypto::ReceivedJson got = OrloCrypto::openJsonText(bytes, fixedKey());
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
        std::optional<QJsonObject> expected;
        bool opened = false;
        if (err.error == QJsonParseError::NoError && doc.isObject()) {
            expected = doc.object();
            if (auto inner = OrloCrypto::decryptEnvelope(*expected, fixedKey())) {
                expected = inner;
                opened = true;
            }
        }
        if (got.object != expected || got.opened != opened)
            std::abort();
        // A sealed copy of whatever object came out opens to it again.
        if (expected) {
            const auto text = OrloCrypto::encryptJsonText(*expected, fixedKey());
            const auto back = text ? OrloCrypto::openJsonText(*text, fixedKey()) : OrloCrypto::ReceivedJson{};
            if (!back.opened || back.object != expected)
                std::abort();
        }
        break;
    }
    case 4: {
        // Strict base64, 8-bit and 16-bit, against the plain rule and Qt's decoder.
        const auto mine = OrloBase64::decodeStrict(QByteArrayView(bytes));
        bool valid = bytes.size() % 4 == 0;
        const qsizetype pad = bytes.endsWith("==") ? 2 : bytes.endsWith('=') ? 1 : 0;
        for (qsizetype i = 0; valid && i < bytes.size() - pad; ++i) {
            const char c = bytes.at(i);
            valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '/';
        }
        if (bool(mine) != valid || (mine && *mine != QByteArray::fromBase64(bytes)))
            std::abort();
        const QString wide = QString::fromUtf8(bytes);
        const auto wideMine = OrloBase64::decodeStrict(QStringView(wide));
        if (wideMine &&
            (wide.toLatin1() != wide.toUtf8() || *wideMine != QByteArray::fromBase64(wide.toLatin1())))
            std::abort();
        if (OrloBase64::encode(bytes) != bytes.toBase64())
            std::abort();
        break;
    }
    case 5: {
        // The JSON writer writes what Qt writes.
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        if (doc.isObject() && OrloJsonWriter::compact(doc.object()) !=
                                  QJsonDocument(doc.object()).toJson(QJsonDocument::Compact))
            std::abort();
        break;
    }
    }
    return 0;
}
