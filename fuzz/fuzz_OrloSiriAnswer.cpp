// Fuzzes the reading of the PC's answer to the ask and wake actions: plain and sealed bodies, with and
// without the pairing key, and checks that sealing changes nothing but who can read it.
#include "intents/OrloSiriBridge.h"
#include "records/OrloCrypto.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace {

using Kind = OrloSiriBridge::AnswerReading::Kind;

const QString &fixedKey() {
    static const QString k = QString::fromLatin1(QByteArray(32, '\x3c').toBase64());
    return k;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const int mode = data[0] % 3;
    const QString key = mode == 0 ? QString() : mode == 1 ? fixedKey() : QStringLiteral("not a key");

    const OrloSiriBridge::AnswerReading r = OrloSiriBridge::readAnswer(body, key);
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject() && r.kind != Kind::TryNext) {
        std::abort(); // only a JSON object can be an answer
    }
    if (r.kind == Kind::TryNext && !r.text.isEmpty()) {
        std::abort();
    }
    if (r.text != r.text.trimmed()) {
        std::abort(); // cleaned texts carry no blanks around them
    }

    // The same object sealed with the key reads the same; without the key it is no answer.
    if (doc.isObject()) {
        const std::optional<QJsonObject> sealed = OrloCrypto::encryptJson(doc.object(), fixedKey());
        if (!sealed) {
            std::abort();
        }
        const QByteArray wire = QJsonDocument(*sealed).toJson(QJsonDocument::Compact);
        const OrloSiriBridge::AnswerReading plain = OrloSiriBridge::readAnswer(body, QString());
        const OrloSiriBridge::AnswerReading opened = OrloSiriBridge::readAnswer(wire, fixedKey());
        const bool innerIsEnvelope = plain.kind == Kind::TryNext; // an envelope inside an envelope
        if (!innerIsEnvelope && opened != plain) {
            std::abort();
        }
        if (OrloSiriBridge::readAnswer(wire, QString()).kind != Kind::TryNext) {
            std::abort();
        }
    }
    return 0;
}
