/*
 * Exercises AES-256-GCM sealing of raw bytes and of JSON objects, under keys passed as Base64
 * text. Sealing yields either a JSON object with the members e2ee, iv and ct or the same envelope
 * as text; opening runs the other way and gives an empty optional, or a false opened flag, on
 * failure. The text reader openJsonText() is measured against readTheLongWay(), which parses first
 * and decrypts afterwards, so both must agree on every shape of input. Published vectors, altered
 * bytes, piece boundaries and parallel threads cover the rest.
 */
#include "records/OrloCrypto.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QtTest>

#include <thread>

namespace {
// The default 32 bytes become 44 characters ending in one "="; other sizes produce well-formed
// Base64 that is no usable key.
QString keyOf(char fill, int n = 32) {
    return QString::fromLatin1(QByteArray(n, fill).toBase64());
}
// Qt's decoder skips characters outside the alphabet by default, so this helper proves nothing
// about strictness. Where that matters, the result is encoded again and compared with the text.
QByteArray b64(const QString &s) {
    return QByteArray::fromBase64(s.toLatin1());
}

// What reading a received text means: parse it, and open it when it is an envelope that opens.
OrloCrypto::ReceivedJson readTheLongWay(const QByteArray &text, const QString &key) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        // Text that is not a JSON object yields no object at all, which differs from an envelope
        // that fails to open.
        return {};
    }
    if (OrloCrypto::isValidKeyB64(key)) {
        if (auto opened = OrloCrypto::decryptEnvelope(doc.object(), key)) {
            return {opened, true};
        }
    }
    // Both a plain object and an envelope that does not open end up here unchanged; only the flag
    // tells the caller that nothing was decrypted.
    return {doc.object(), false};
}

QByteArray sealedText(const QJsonObject &body, const QString &key) {
    // The result is dereferenced unchecked, so callers must pass a valid 32-byte key.
    return *OrloCrypto::encryptJsonText(body, key);
}

// A body whose text is about n bytes.
QJsonObject bodyOfSize(qsizetype n) {
    QString text;
    QRandomGenerator rng{quint32(n)};
    // Each step adds at most seven base-36 digits and a blank, so the text ends at most seven
    // characters past n. The generator is seeded with n, which makes each size reproducible.
    while (text.size() < n) {
        text += QString::number(rng.generate(), 36) + u' ';
    }
    return QJsonObject{{"text", text}, {"n", n}};
}
} // namespace

class TstOrloCrypto : public QObject {
    Q_OBJECT
private slots:
    void keyValidity_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        const QString k = keyOf('\x11');
        QCOMPARE(k.size(), 44);
        QTest::newRow("plain") << k << true;
        QTest::newRow("blanks around") << "  " + k + "\n" << true;
        QTest::newRow("line break inside") << k.left(20) + "\n" + k.mid(20) << false;
        QTest::newRow("no padding") << k.left(43) << false;
        QTest::newRow("16 bytes") << keyOf('a', 16) << false;
        QTest::newRow("24 bytes") << keyOf('a', 24) << false;
        // 33 bytes also encode to 44 characters, just without padding, so the length of the text
        // alone cannot refuse this key.
        QTest::newRow("33 bytes") << keyOf('a', 33) << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "   " << false;
        // Bytes of 0x11 encode as "ERER...", so the replacement really puts "-" into the text.
        QTest::newRow("url-safe alphabet") << QString(k).replace(QLatin1Char('E'), QLatin1Char('-')) << false;
        QTest::newRow("padding in the middle") << "AAAA=AAA" + k.mid(8) << false;
        // The "é" is within Latin-1 but outside the Base64 alphabet, and the length stays 44, so
        // only a check of the characters can refuse it.
        QTest::newRow("non-latin") << k.left(42) + QStringLiteral("é=") << false;
    }
    void keyValidity() {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        QCOMPARE(OrloCrypto::isValidKeyB64(key), valid);
        // Sealing must accept exactly the keys that the validity check accepts, and give an empty
        // optional for the others.
        QCOMPARE(bool(OrloCrypto::encryptBytes("x", key)), valid);
    }

    void emptyPlaintextIsTagOnly() {
        const QString k = keyOf('\x01');
        const auto sealed = OrloCrypto::encryptBytes(QByteArray(), k);
        QVERIFY(sealed);
        // GCM keeps the plaintext length and adds a 16-byte tag, so nothing but the tag is left
        // for empty input. Opening it must give an empty array inside a filled optional, distinct
        // from failure.
        QCOMPARE(sealed->cipherAndTag.size(), 16);
        QCOMPARE(b64(sealed->ivB64).size(), 12);
        const auto opened =
            OrloCrypto::decryptBytes(sealed->ivB64, QString::fromLatin1(sealed->cipherAndTag.toBase64()), k);
        QVERIFY(opened);
        QVERIFY(opened->isEmpty());
    }

    void roundTripAndFreshNonce() {
        const QString k = keyOf('\x02');
        const QJsonObject body{{"text", "hello"}, {"n", 3}};
        const auto e1 = OrloCrypto::encryptJson(body, k);
        const auto e2 = OrloCrypto::encryptJson(body, k);
        QVERIFY(e1 && e2);
        QCOMPARE(e1->size(), 3);
        QCOMPARE(e1->value("e2ee").toString(), QStringLiteral("aes-256-gcm-v1"));
        // Same body, same key: the envelopes may differ only because each sealing takes a new
        // nonce. Reusing a nonce under one key breaks GCM, so this must hold for every call.
        QVERIFY(e1->value("iv") != e2->value("iv"));
        QVERIFY(e1->value("ct") != e2->value("ct"));
        QCOMPARE(OrloCrypto::decryptEnvelope(*e1, k), std::optional<QJsonObject>(body));
        QCOMPARE(OrloCrypto::decryptEnvelope(*e2, k), std::optional<QJsonObject>(body));
        // The plaintext never shows in the envelope.
        QVERIFY(!e1->value("ct").toString().contains("hello"));
    }

    void knownAnswer() {
        // NIST SP 800-38D test case 13 (AES-256, zero key, zero nonce, empty plaintext).
        const QString key = QString::fromLatin1(QByteArray(32, '\0').toBase64());
        // The vectors are run through decryption, which takes the nonce as an argument;
        // encryptBytes() picks its own, so its output cannot be compared with a fixed answer.
        const QString iv = QString::fromLatin1(QByteArray(12, '\0').toBase64());
        const QByteArray tag = QByteArray::fromHex("530f8afbc74536b9a963b4f1c4cb738b");
        const auto opened = OrloCrypto::decryptBytes(iv, QString::fromLatin1(tag.toBase64()), key);
        QVERIFY(opened);
        QVERIFY(opened->isEmpty());
        // Test case 14: one zero block.
        const QByteArray ct = QByteArray::fromHex("cea7403d4d606b6e074ec5d3baf39d18");
        const QByteArray tag14 = QByteArray::fromHex("d0d1c8a799996bf0265b98b5d48ab919");
        // The tag follows the ciphertext in one run of bytes, here 16 + 16 = 32, before the whole
        // is encoded.
        const auto block = OrloCrypto::decryptBytes(iv, QString::fromLatin1((ct + tag14).toBase64()), key);
        QVERIFY(block);
        QCOMPARE(*block, QByteArray(16, '\0'));
    }

    void refusesTampering() {
        const QString k = keyOf('\x03');
        const auto env = OrloCrypto::encryptJson(QJsonObject{{"a", 1}}, k);
        QVERIFY(env);
        const QByteArray ct = b64(env->value("ct").toString());
        const QByteArray iv = b64(env->value("iv").toString());
        // ct holds ciphertext and tag together, so the loop alters one bit in every byte of both.
        // The altered bytes are encoded afresh, which keeps Base64 and length valid and leaves
        // authentication as the only ground for refusal.
        for (int i = 0; i < ct.size(); ++i) {
            QByteArray bad = ct;
            bad[i] = char(bad[i] ^ 0x01);
            QJsonObject e = *env;
            e["ct"] = QString::fromLatin1(bad.toBase64());
            QVERIFY2(!OrloCrypto::decryptEnvelope(e, k), qPrintable(QString::number(i)));
        }
        for (int i = 0; i < iv.size(); ++i) {
            QByteArray bad = iv;
            bad[i] = char(bad[i] ^ 0x80);
            QJsonObject e = *env;
            e["iv"] = QString::fromLatin1(bad.toBase64());
            QVERIFY(!OrloCrypto::decryptEnvelope(e, k));
        }
        // The untouched envelope under another valid key must fail as well.
        QVERIFY(!OrloCrypto::decryptEnvelope(*env, keyOf('\x04')));
    }

    // Each row replaces one member of an otherwise good envelope, so the outcome depends on that
    // member alone. An undefined value means that the member is taken out.
    void envelopeShape_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("opens");
        QTest::newRow("version in capitals with blanks") << "e2ee" << QJsonValue(" AES-256-GCM-V1 ") << true;
        QTest::newRow("other version") << "e2ee" << QJsonValue("aes-256-gcm-v2") << false;
        QTest::newRow("version not a string") << "e2ee" << QJsonValue(1) << false;
        QTest::newRow("iv of 16 bytes")
            << "iv" << QJsonValue(QString::fromLatin1(QByteArray(16, 'x').toBase64())) << false;
        QTest::newRow("iv not a string") << "iv" << QJsonValue(5) << false;
        // 15 bytes is one less than the tag, so there is no room for even an empty ciphertext.
        QTest::newRow("ct short of a tag")
            << "ct" << QJsonValue(QString::fromLatin1(QByteArray(15, 'x').toBase64())) << false;
        QTest::newRow("ct not base64") << "ct" << QJsonValue("***") << false;
        QTest::newRow("ct missing") << "ct" << QJsonValue(QJsonValue::Undefined) << false;
    }
    void envelopeShape() {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QFETCH(bool, opens);
        const QString k = keyOf('\x05');
        auto env = OrloCrypto::encryptJson(QJsonObject{{"ok", true}}, k);
        QVERIFY(env);
        if (value.isUndefined())
            env->remove(field);
        else
            env->insert(field, value);
        QCOMPARE(bool(OrloCrypto::decryptEnvelope(*env, k)), opens);
    }

    void nonObjectPlaintextRefused() {
        const QString k = keyOf('\x06');
        for (const QByteArray &plain : {QByteArray("[1,2]"), QByteArray("not json"), QByteArray("\"s\"")}) {
            const auto sealed = OrloCrypto::encryptBytes(plain, k);
            QVERIFY(sealed);
            const QString ct = QString::fromLatin1(sealed->cipherAndTag.toBase64());
            // Decryption itself succeeds for these texts, so the refusal by decryptEnvelope()
            // further down comes from the content, which must be a JSON object.
            QCOMPARE(OrloCrypto::decryptBytes(sealed->ivB64, ct, k), std::optional<QByteArray>(plain));
            const QJsonObject env{{"e2ee", "aes-256-gcm-v1"}, {"iv", sealed->ivB64}, {"ct", ct}};
            QVERIFY(!OrloCrypto::decryptEnvelope(env, k));
        }
    }

    // The wire form is the envelope of encryptJson(), written directly: byte for byte the JSON of the
    // three members, strict base64, a fresh nonce each time.
    void wireEnvelopeFormat() {
        const QString k = keyOf('\x08');
        const QJsonObject body{{"text", "hello"}, {"n", 3}};
        const QByteArray t1 = sealedText(body, k);
        const QByteArray t2 = sealedText(body, k);
        const QJsonObject e1 = QJsonDocument::fromJson(t1).object();
        QCOMPARE(e1.size(), 3);
        // QJsonObject keeps its members sorted by name, so equality here fixes the written order
        // as ct, e2ee, iv, with no blanks between them.
        QCOMPARE(QJsonDocument(e1).toJson(QJsonDocument::Compact), t1);
        QCOMPARE(e1.value("e2ee").toString(), QStringLiteral("aes-256-gcm-v1"));
        const QString iv = e1.value("iv").toString();
        const QString ct = e1.value("ct").toString();
        // Decoding and encoding again restores the very same text only if it had full padding and
        // no stray characters.
        QCOMPARE(iv, QString::fromLatin1(b64(iv).toBase64()));
        QCOMPARE(b64(iv).size(), 12);
        QCOMPARE(ct, QString::fromLatin1(b64(ct).toBase64()));
        QVERIFY(t1 != t2);
        QVERIFY(QJsonDocument::fromJson(t2).object().value("iv") != e1.value("iv"));
        QCOMPARE(OrloCrypto::decryptEnvelope(e1, k), std::optional<QJsonObject>(body));
        QVERIFY(!t1.contains("hello"));
        // Without a usable key there is no result at all, never a text with the body in the clear.
        QVERIFY(!OrloCrypto::encryptJsonText(body, QString()));
        QVERIFY(!OrloCrypto::encryptJsonText(body, keyOf('a', 16)));
    }

    // Sizes around the pieces in which sealed bytes are encoded and decoded (12288 bytes, 16384
    // characters), through every form.
    void piecewiseSizes() {
        const QString k = keyOf('\x09');
        // What gets cut into pieces is the sealed length, n + 16. So 12272 gives exactly 12288
        // bytes, one full piece, and 24560 gives 24576, two; their neighbours fall just short or
        // spill over.
        for (const qsizetype n :
             {0,     1,     2,     3,     4,     15,    16,    17,    12270, 12271, 12272,
              12273, 12287, 12288, 12289, 12300, 24560, 24575, 24576, 24577, 36864, 100000}) {
            const QByteArray plain(n, char('a' + n % 26));
            const auto sealed = OrloCrypto::encryptBytes(plain, k);
            QVERIFY(sealed);
            QCOMPARE(sealed->cipherAndTag.size(), n + 16);
            const QString ct = QString::fromLatin1(sealed->cipherAndTag.toBase64());
            QCOMPARE(OrloCrypto::decryptBytes(sealed->ivB64, ct, k), std::optional<QByteArray>(plain));
            QByteArray bad = sealed->cipherAndTag;
            // n % 7 picks one of the last seven bytes, so the change lies in the 16-byte tag and
            // the index stays in range even for n = 0.
            bad[bad.size() - 1 - n % 7] = char(bad[bad.size() - 1 - n % 7] ^ 0x10);
            QVERIFY(!OrloCrypto::decryptBytes(sealed->ivB64, QString::fromLatin1(bad.toBase64()), k));

            const QJsonObject body{{"t", QString::fromLatin1(plain)}};
            // The same content goes through the text form too, where the JSON around it shifts the
            // sealed length a little.
            const auto received = OrloCrypto::openJsonText(sealedText(body, k), k);
            QVERIFY(received.opened);
            QCOMPARE(received.object, std::optional<QJsonObject>(body));
        }
    }

    // Reading received text gives what parsing and opening it gives, for every shape of text.
    void readsLikeParsingThenOpening_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("opens");
        const QString k = keyOf('\x0a');
        const QByteArray t = sealedText(QJsonObject{{"ok", true}, {"list", QJsonArray{1, 2}}}, k);
        const QJsonObject e = QJsonDocument::fromJson(t).object();
        const QByteArray iv = e.value("iv").toString().toLatin1();
        const QByteArray ct = e.value("ct").toString().toLatin1();
        // Wraps hand-written members in braces, so that each row controls order, blanks, escapes
        // and repeats, which a JSON writer would even out.
        const auto env = [&](const QByteArray &inner) {
            return "{" + inner + "}";
        };
        QTest::newRow("as written") << t << true;
        QTest::newRow("blanks like a Python writer")
            << "{\"e2ee\": \"aes-256-gcm-v1\", \"iv\": \"" + iv + "\", \"ct\": \"" + ct + "\"}\n"
            << true;
        QTest::newRow("other order") << env("\"ct\":\"" + ct + "\",\"iv\":\"" + iv +
                                            "\",\"e2ee\":\"aes-256-gcm-v1\"")
                                     << true;
        QTest::newRow("version in capitals with blanks")
            << env("\"e2ee\":\"  AES-256-GCM-V1 \",\"iv\":\"" + iv + "\",\"ct\":\"" + ct + "\"") << true;
        QTest::newRow("blanks inside the values")
            << env("\"e2ee\":\"aes-256-gcm-v1\",\"iv\":\" " + iv + " \",\"ct\":\"  " + ct + "\"") << true;
        QTest::newRow("extra string member")
            << env("\"e2ee\":\"aes-256-gcm-v1\",\"x\":\"y\",\"iv\":\"" + iv + "\",\"ct\":\"" + ct + "\"")
            << true;
        QTest::newRow("extra other member")
            << env("\"e2ee\":\"aes-256-gcm-v1\",\"n\":[1,{}],\"iv\":\"" + iv + "\",\"ct\":\"" + ct + "\"")
            << true;
        // JSON allows "/" to be written as "\/". The reader must undo that before decoding, as the
        // backslash is no Base64 character.
        QByteArray slashed = ct;
        slashed.replace("/", "\\/");
        QTest::newRow("escaped slashes in the sealed bytes")
            << env("\"e2ee\":\"aes-256-gcm-v1\",\"iv\":\"" + iv + "\",\"ct\":\"" + slashed + "\"") << true;
        QTest::newRow("escaped letter in the member name")
            << env("\"e2\\u0065e\":\"aes-256-gcm-v1\",\"iv\":\"" + iv + "\",\"ct\":\"" + ct + "\"") << true;
        QTest::newRow("escaped digit in the member name")
            << env("\"e\\u0032ee\":\"aes-256-gcm-v1\",\"iv\":\"" + iv + "\",\"ct\":\"" + ct + "\"") << true;
        // The first iv is well formed, 16 characters for 12 bytes, but wrong. Opening works only
        // if the last of two equal names counts, as in Qt's parser.
        QTest::newRow("repeated member")
            << env("\"e2ee\":\"aes-256-gcm-v1\",\"iv\":\"AAAAAAAAAAAAAAAA\",\"iv\":\"" + iv + "\",\"ct\":\"" +
                   ct + "\"")
            << true;
        // The value of ct is eight characters followed by a quote, and the rest sits in x. A
        // reader that stopped at the escaped quote, or joined the parts, would see something other
        // than what the JSON says.
        QTest::newRow("escaped quote in the sealed bytes")
            << env("\"e2ee\":\"aes-256-gcm-v1\",\"iv\":\"" + iv + "\",\"ct\":\"" + ct.left(8) +
                   "\\\"\", \"x\": \"" + ct.mid(8) + "\"")
            << false;
        QByteArray tampered = ct;
        // Swapping in A or B always changes the character and stays within the alphabet, so the
        // text still decodes and only the tag check can refuse it.
        tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
        QTest::newRow("tampered") << env("\"e2ee\":\"aes-256-gcm-v1\",\"iv\":\"" + iv + "\",\"ct\":\"" +
                                         tampered + "\"")
                                  << false;
        QTest::newRow("other version")
            << env("\"e2ee\":\"aes-256-gcm-v2\",\"iv\":\"" + iv + "\",\"ct\":\"" + ct + "\"") << false;
        QTest::newRow("no nonce") << env("\"e2ee\":\"aes-256-gcm-v1\",\"ct\":\"" + ct + "\"") << false;
        // Only the outermost object counts as an envelope; one held in a member is left as data.
        QTest::newRow("envelope nested") << env("\"inner\":" + t) << false;
        QTest::newRow("garbage after") << t + "x" << false;
        QTest::newRow("cut short") << t.left(t.size() - 1) << false;
        QTest::newRow("plain answer") << QByteArray("{\"state\":\"idle\",\"busy\":false}") << false;
        QTest::newRow("plain answer naming e2ee") << QByteArray("{\"e2ee\":\"off\",\"busy\":false}") << false;
        QTest::newRow("array") << QByteArray("[1]") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("not json") << QByteArray("<html>") << false;
    }
    void readsLikeParsingThenOpening() {
        QFETCH(QByteArray, text);
        QFETCH(bool, opens);
        const QString k = keyOf('\x0a');
        const auto expected = readTheLongWay(text, k);
        const auto received = OrloCrypto::openJsonText(text, k);
        // The row's own expectation comes first, so that the two readers cannot pass by being
        // wrong in the same way.
        QCOMPARE(received.opened, opens);
        QCOMPARE(received.opened, expected.opened);
        QCOMPARE(received.object, expected.object);
        // Without a usable key nothing is opened; the text is only parsed.
        for (const QString &noKey : {QString(), keyOf('a', 16)}) {
            const auto plain = OrloCrypto::openJsonText(text, noKey);
            QVERIFY(!plain.opened);
            // An empty key makes the long way skip decryption, so even a good envelope is expected
            // back as the object it was parsed into.
            QCOMPARE(plain.object, readTheLongWay(text, QString()).object);
        }
    }

    // Each thread keeps the cipher of its own last key: threads sealing under different keys at once
    // never mix them up.
    void threadsWithDifferentKeys() {
        // Workers only count failures, since a QtTest check that fails merely returns from the
        // function it stands in. The check itself runs on the main thread after all have joined.
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t, &failures] {
                const QString mine = keyOf(char('k' + t));
                const QString other = keyOf(char('K' + t));
                for (int i = 0; i < 200; ++i) {
                    const QJsonObject body{{"i", i}, {"t", t}};
                    // Rounds 0, 3, 6 and so on use other, the rest use mine, so a key is sometimes
                    // kept and sometimes changed between rounds. Opening with the opposite key
                    // afterwards forces a change within each round, and a stale cipher would show
                    // as a failed or a wrongly successful opening.
                    const QString &key = i % 3 ? mine : other;
                    const QByteArray text = *OrloCrypto::encryptJsonText(body, key);
                    const auto back = OrloCrypto::openJsonText(text, key);
                    const auto wrong = OrloCrypto::openJsonText(text, i % 3 ? other : mine);
                    if (!back.opened || back.object != body || wrong.opened) {
                        ++failures;
                    }
                }
            });
        }
        for (auto &th : threads) {
            th.join();
        }
        QCOMPARE(failures.load(), 0);
    }

    void largeBodies() {
        const QString k = keyOf('\x0b');
        for (const qsizetype n : {qsizetype(1) << 16, qsizetype(1) << 20}) {
            const QJsonObject body = bodyOfSize(n);
            const QByteArray text = sealedText(body, k);
            const auto received = OrloCrypto::openJsonText(text, k);
            QVERIFY(received.opened);
            QCOMPARE(received.object, std::optional<QJsonObject>(body));
            // The same body must also survive the object form, so the two ways of sealing are held
            // to one result at 64 KiB and 1 MiB.
            QCOMPARE(OrloCrypto::decryptEnvelope(*OrloCrypto::encryptJson(body, k), k),
                     std::optional<QJsonObject>(body));
        }
    }

    void plainObjectIsNoEnvelope() {
        // An object without the envelope members gives an empty optional; it is not handed back as
        // if it had been decrypted.
        QVERIFY(!OrloCrypto::decryptEnvelope(QJsonObject{{"ok", true}}, keyOf('\x07')));
        QVERIFY(!OrloCrypto::encryptJson(QJsonObject{{"ok", true}}, QString()));
    }
};

QTEST_GUILESS_MAIN(TstOrloCrypto)
#include "tst_OrloCrypto.moc"
