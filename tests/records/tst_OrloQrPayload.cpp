/*
 * Turns pairing text, either a JSON object or a link with query items, into a payload or a
 * refusal, and checks how server addresses are normalised on the way. parseWithReason() gives the
 * payload and the reason, and parse() has to agree with it on refused text. The two forms share
 * the rules for addresses and keys but differ in others, such as the names accepted for the token.
 * An unreadable version falls back to 1, while a bad key refuses the whole text.
 */
#include "records/OrloCrypto.h"
#include "records/OrloQrPayload.h"

#include <QtTest>

namespace {
// 32 equal bytes in base64, ending in "=", which is why the link test has to escape it.
const QString kKey = QString::fromLatin1(QByteArray(32, '\x07').toBase64());
}

class TstOrloQrPayload : public QObject {
    Q_OBJECT
private slots:
    void normalizeServerUrl_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The http scheme and port 18788 are filled in only when the input has no scheme of its
        // own.
        QTest::newRow("bare host") << "192.168.1.20"
                                   << "http://192.168.1.20:18788";
        QTest::newRow("port and slash") << "192.168.1.20:9000/"
                                        << "http://192.168.1.20:9000";
        // The port goes between the host and the path, not at the end.
        QTest::newRow("path") << "10.0.0.9/base"
                              << "http://10.0.0.9:18788/base";
        // With a scheme present no port is added. Only outer blanks and trailing slashes are
        // removed, and the case stays.
        QTest::newRow("scheme kept as written") << "  HTTPS://10.1.1.1/ \n"
                                                << "HTTPS://10.1.1.1";
        QTest::newRow("http with path kept") << "http://host/a/b//"
                                             << "http://host/a/b";
        QTest::newRow("only slashes") << "///"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks") << " \t\n"
                                << "";
        // The search for a port stops at the first slash. The ":1" belongs to the path, so the
        // host still gets the default port.
        QTest::newRow("port in path part only") << "host/x:1"
                                                << "http://host:18788/x:1";
        // Only http and https count as schemes. The text before the first slash is "ftp:", which
        // already holds a colon, so no port is added.
        QTest::newRow("other scheme is a host") << "ftp://x"
                                                << "http://ftp://x";
        QTest::newRow("name with port") << "pc.local:81"
                                        << "http://pc.local:81";
    }
    void normalizeServerUrl() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(OrloQrPayload::normalizeServerUrl(input), expected);
    }

    void parseJsonMinimal() {
        // The app name is trimmed and lowercased before it is compared. Version and name are
        // missing and take their defaults, and one address is enough.
        const auto p = OrloQrPayload::parse(
            QStringLiteral("  {\"app\": \" OvaLin \", \"lan\": \"192.168.1.20\", \"tok\": \" t0k \"}  \n"));
        QVERIFY(p);
        QCOMPARE(p->version, 1);
        QCOMPARE(p->app, QStringLiteral("ovalin"));
        QCOMPARE(p->name, QStringLiteral("Ovalin-PC"));
        QCOMPARE(p->lan, QStringLiteral("http://192.168.1.20:18788"));
        QCOMPARE(p->tok, QStringLiteral("t0k"));
        QVERIFY(p->ts.isEmpty() && p->ext.isEmpty() && p->ek.isEmpty() && p->pcId.isEmpty());
    }

    void parseRefusals_data() {
        QTest::addColumn<QString>("text");
        // The reason travels as an int, so the enum needs no meta-type registration to be a table
        // column.
        QTest::addColumn<int>("refusal");
        QTest::newRow("empty") << "   " << int(OrloQrRefusal::Empty);
        // The app is checked before anything else, so a usable address and token do not help.
        QTest::newRow("json other app, link-like values")
            << "{\"app\":\"other\",\"lan\":\"1.2.3.4\",\"tok\":\"t\"}" << int(OrloQrRefusal::NotPairing);
        QTest::newRow("json without app")
            << "{\"lan\":\"1.2.3.4\",\"tok\":\"t\"}" << int(OrloQrRefusal::NotPairing);
        // JSON accepts only "tok" as the name of the token, while links also accept "token".
        QTest::newRow("json token instead of tok")
            << "{\"app\":\"ovalin\",\"lan\":\"1.2.3.4\",\"token\":\"t\"}" << int(OrloQrRefusal::MissingToken);
        QTest::newRow("json no address")
            << "{\"app\":\"ovalin\",\"tok\":\"t\"}" << int(OrloQrRefusal::MissingAddress);
        // A value that is not a string counts as absent.
        QTest::newRow("json address of wrong type")
            << "{\"app\":\"ovalin\",\"lan\":5,\"tok\":\"t\"}" << int(OrloQrRefusal::MissingAddress);
        QTest::newRow("json array") << "[1,2]" << int(OrloQrRefusal::NotPairing);
        QTest::newRow("link without address") << "ovalin://pair?tok=t" << int(OrloQrRefusal::MissingAddress);
        // Without a query the link is not seen as a pairing code at all; with one it is judged by
        // what is missing.
        QTest::newRow("link without query") << "ovalin://pair" << int(OrloQrRefusal::NotPairing);
        // "token" is read only when "tok" is absent. An empty "tok" is present, so the search ends
        // there.
        QTest::newRow("empty tok beats token")
            << "ovalin://pair?tok=&token=t1&lan=10.0.0.7" << int(OrloQrRefusal::MissingToken);
        // A web link has to name the app in its query, while the ovalin scheme already does so by
        // itself.
        QTest::newRow("https link without app")
            << "https://x/?tok=t&lan=1.2.3.4" << int(OrloQrRefusal::NotPairing);
        QTest::newRow("plain words") << "hello world" << int(OrloQrRefusal::NotPairing);
        // A damaged key refuses the code rather than giving a payload without a key, which would
        // silently pair without encryption.
        QTest::newRow("json bad key")
            << "{\"app\":\"ovalin\",\"lan\":\"1.2.3.4\",\"tok\":\"t\",\"ek\":\"c2hvcnQ=\"}"
            << int(OrloQrRefusal::InvalidKey);
        QTest::newRow("link bad key")
            << "ovalin://p?tok=t&lan=1.2.3.4&ek=notbase64!" << int(OrloQrRefusal::InvalidKey);
    }
    void parseRefusals() {
        QFETCH(QString, text);
        QFETCH(int, refusal);
        const OrloQrParseResult r = OrloQrPayload::parseWithReason(text);
        QVERIFY(!r.payload);
        QCOMPARE(int(r.refusal), refusal);
        QVERIFY(!OrloQrPayload::parse(text));
        // Each reason tested here needs a message key, so a new one without a text would show up
        // once it has a row.
        QVERIFY(!OrloQrPayload::refusalMessageKey(r.refusal).isEmpty());
    }

    void jsonVersion_data() {
        // The column holds raw JSON source that is inserted into the document, so the quotes
        // decide between a string and a number.
        QTest::addColumn<QString>("v");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("string 2") << "\"2\"" << qint64(2);
        QTest::newRow("number 3") << "3" << qint64(3);
        QTest::newRow("signed string") << "\"-4\"" << qint64(-4);
        QTest::newRow("plus string") << "\"+5\"" << qint64(5);
        // Strings are not trimmed: a sign and digits are accepted, and one blank is enough to fall
        // back to 1.
        QTest::newRow("trailing blank") << "\"2 \"" << qint64(1);
        QTest::newRow("letters") << "\"abc\"" << qint64(1);
        QTest::newRow("fraction") << "2.5" << qint64(1);
        // A number written with a fraction of zero counts as whole, while 2.5 is not rounded.
        QTest::newRow("integral double") << "4.0" << qint64(4);
        QTest::newRow("bool") << "true" << qint64(1);
        // Twenty digits exceed the range of qint64, which ends at 9223372036854775807. The next
        // row has a whole number that is too large as well. Both must give 1 and not a wrapped or
        // clamped value.
        QTest::newRow("overflowing string") << "\"99999999999999999999\"" << qint64(1);
        QTest::newRow("huge number") << "1e30" << qint64(1);
        QTest::newRow("null") << "null" << qint64(1);
        QTest::newRow("sign only") << "\"-\"" << qint64(1);
    }
    void jsonVersion() {
        QFETCH(QString, v);
        QFETCH(qint64, expected);
        const auto p = OrloQrPayload::parse(
            QStringLiteral("{\"app\":\"ovalin\",\"lan\":\"1.2.3.4\",\"tok\":\"t\",\"v\":%1}").arg(v));
        QVERIFY(p);
        QCOMPARE(p->version, expected);
    }

    void jsonPcIdFallsBackWhenNotString() {
        // "pc_id" is a number and so counts as absent, which lets "pcid" take its place. The
        // overlay address alone is enough.
        const auto p = OrloQrPayload::parse(QStringLiteral(
            "{\"app\":\"ovalin\",\"ts\":\"100.64.0.7\",\"tok\":\"t\",\"pc_id\":12,\"pcid\":\" pc-9 \"}"));
        QVERIFY(p);
        QCOMPARE(p->pcId, QStringLiteral("pc-9"));
        QCOMPARE(p->ts, QStringLiteral("http://100.64.0.7:18788"));
    }

    void jsonFullWithKey() {
        const auto p = OrloQrPayload::parse(
            QStringLiteral(
                "{\"app\":\"ovalin\",\"v\":2,\"name\":\" Desk "
                "\",\"lan\":\"192.168.1.2\",\"ts\":\"100.64.0.1:9\","
                "\"ext\":\"https://pc.example.org/\",\"tok\":\"abc\",\"ek\":\" %1 \",\"pc_id\":\"id1\"}")
                .arg(kKey));
        QVERIFY(p);
        // Name and key are trimmed. The external address has its own scheme, so it loses the slash
        // but gets no port.
        QCOMPARE(p->name, QStringLiteral("Desk"));
        QCOMPARE(p->ts, QStringLiteral("http://100.64.0.1:9"));
        QCOMPARE(p->ext, QStringLiteral("https://pc.example.org"));
        QCOMPARE(p->ek, kKey);
        QCOMPARE(p->pcId, QStringLiteral("id1"));
        QCOMPARE(p->version, 2);
    }

    void linkForms() {
        auto p = OrloQrPayload::parse(QStringLiteral("ovalin://pair?lan=10.0.0.7&token=t1"));
        QVERIFY(p);
        QCOMPARE(p->tok, QStringLiteral("t1"));
        QCOMPARE(p->lan, QStringLiteral("http://10.0.0.7:18788"));

        // Both the item name and its value match without regard to case, which is what lets this
        // web link through.
        p = OrloQrPayload::parse(
            QStringLiteral("https://x.example/pair?APP=OVALIN&ext=198.51.100.2:443&tok=z"));
        QVERIFY(p);
        QCOMPARE(p->ext, QStringLiteral("http://198.51.100.2:443"));

        // Names are lowercased before they are stored, so both items are the same one and the
        // later value wins.
        p = OrloQrPayload::parse(QStringLiteral("ovalin://pair?TOK=a&tok=b&lan=1.2.3.4"));
        QVERIFY(p);
        QCOMPARE(p->tok, QStringLiteral("b"));

        // Percent escapes are decoded, a plus sign stays a plus sign, items without "=" are skipped.
        p = OrloQrPayload::parse(
            QStringLiteral("OVALIN://pair?tok=a+b%2Fc&name=My%20PC&lan=1.2.3.4&pcid=x&ek&v=7"));
        QVERIFY(p);
        QCOMPARE(p->tok, QStringLiteral("a+b/c"));
        QCOMPARE(p->name, QStringLiteral("My PC"));
        QCOMPARE(p->pcId, QStringLiteral("x"));
        // The bare "ek" counts as no key, so it does not cause a refusal for a bad key.
        QCOMPARE(p->ek, QString());
        QCOMPARE(p->version, 7);

        p = OrloQrPayload::parse(QStringLiteral("ovalin://pair?tok=t&lan=1.2.3.4&v=x"));
        QVERIFY(p);
        QCOMPARE(p->version, 1);

        p = OrloQrPayload::parse(QStringLiteral("ovalin://pair?tok=t&lan=1.2.3.4&pc_id=&pcid=y"));
        QVERIFY(p);
        QCOMPARE(p->pcId, QString()); // a present but empty pc_id wins
    }

    void linkWithValidKey() {
        // Escaping turns the closing "=" into %3D, and the value has to come back unchanged after
        // the items are split and decoded.
        const QString link = QStringLiteral("ovalin://pair?tok=t&lan=1.2.3.4&ek=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(kKey));
        const auto r = OrloQrPayload::parseWithReason(link);
        QVERIFY(r.payload);
        QCOMPARE(r.refusal, OrloQrRefusal::None);
        QCOMPARE(r.payload->ek, kKey);
        // The parser and the crypto code must agree on what a valid key is.
        QVERIFY(OrloCrypto::isValidKeyB64(r.payload->ek));
    }
};

QTEST_GUILESS_MAIN(TstOrloQrPayload)
#include "tst_OrloQrPayload.moc"
