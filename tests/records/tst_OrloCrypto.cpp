#include "records/OrloCrypto.h"

#include <QtTest>

namespace {
QString keyOf(char fill, int n = 32) {
    return QString::fromLatin1(QByteArray(n, fill).toBase64());
}
QByteArray b64(const QString &s) {
    return QByteArray::fromBase64(s.toLatin1());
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
        QTest::newRow("33 bytes") << keyOf('a', 33) << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("url-safe alphabet") << QString(k).replace(QLatin1Char('E'), QLatin1Char('-')) << false;
        QTest::newRow("padding in the middle") << "AAAA=AAA" + k.mid(8) << false;
        QTest::newRow("non-latin") << k.left(42) + QStringLiteral("é=") << false;
    }
    void keyValidity() {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        QCOMPARE(OrloCrypto::isValidKeyB64(key), valid);
        QCOMPARE(bool(OrloCrypto::encryptBytes("x", key)), valid);
    }

    void emptyPlaintextIsTagOnly() {
        const QString k = keyOf('\x01');
        const auto sealed = OrloCrypto::encryptBytes(QByteArray(), k);
        QVERIFY(sealed);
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
        const QString iv = QString::fromLatin1(QByteArray(12, '\0').toBase64());
        const QByteArray tag = QByteArray::fromHex("530f8afbc74536b9a963b4f1c4cb738b");
        const auto opened = OrloCrypto::decryptBytes(iv, QString::fromLatin1(tag.toBase64()), key);
        QVERIFY(opened);
        QVERIFY(opened->isEmpty());
        // Test case 14: one zero block.
        const QByteArray ct = QByteArray::fromHex("cea7403d4d606b6e074ec5d3baf39d18");
        const QByteArray tag14 = QByteArray::fromHex("d0d1c8a799996bf0265b98b5d48ab919");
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
        QVERIFY(!OrloCrypto::decryptEnvelope(*env, keyOf('\x04')));
    }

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
            QCOMPARE(OrloCrypto::decryptBytes(sealed->ivB64, ct, k), std::optional<QByteArray>(plain));
            const QJsonObject env{{"e2ee", "aes-256-gcm-v1"}, {"iv", sealed->ivB64}, {"ct", ct}};
            QVERIFY(!OrloCrypto::decryptEnvelope(env, k));
        }
    }

    void plainObjectIsNoEnvelope() {
        QVERIFY(!OrloCrypto::decryptEnvelope(QJsonObject{{"ok", true}}, keyOf('\x07')));
        QVERIFY(!OrloCrypto::encryptJson(QJsonObject{{"ok", true}}, QString()));
    }
};

QTEST_GUILESS_MAIN(TstOrloCrypto)
#include "tst_OrloCrypto.moc"
