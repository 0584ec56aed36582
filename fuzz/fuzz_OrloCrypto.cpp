// Fuzzes the envelope opener with arbitrary envelopes, and checks that sealed bytes open only untouched.
#include "records/OrloCrypto.h"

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
    switch (data[0] % 3) {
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
    }
    return 0;
}
