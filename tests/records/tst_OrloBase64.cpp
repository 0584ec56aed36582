/*
 * Holds a strict Base64 codec to two references: Qt's own encoder and decoder, and a validity rule
 * spelled out in strictlyValid(). Hand-written and altered texts go through checkDecode(), which
 * first compares the verdict and then, for valid text, the bytes and the predicted size. Inputs
 * are listed by hand or generated from fixed seeds, so a failing case comes back on the next run.
 */
#include "records/OrloBase64.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray randomBytes(qsizetype n, quint32 seed) {
    QRandomGenerator rng(seed);
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) {
        out[i] = char(rng.bounded(256));
    }
    return out;
}

bool inAlphabet(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
           c == u'/';
}

// The rule, written plainly: length a multiple of 4, one or two "=" only at the very end, all else in
// the alphabet.
bool strictlyValid(QStringView t) {
    if (t.size() % 4 != 0) {
        return false;
    }
    qsizetype pad = 0;
    // The double sign is tested first, since such a text also ends in a single one. For "Q===" pad
    // is 2, so the loop still meets the "=" at index 1 and refuses it.
    if (t.endsWith(u"==")) {
        pad = 2;
    } else if (t.endsWith(u'=')) {
        pad = 1;
    }
    for (qsizetype i = 0; i < t.size() - pad; ++i) {
        if (!inAlphabet(t[i].unicode())) {
            return false;
        }
    }
    return true;
}

// Checks one text in both widths against the plain rule and, when valid, against Qt's decoder.
void checkDecode(const QString &text) {
    const bool valid = strictlyValid(text);
    const auto wide = OrloBase64::decodeStrict(QStringView(text));
    QCOMPARE(bool(wide), valid);
    bool latin = true;
    for (const QChar c : text) {
        latin = latin && c.unicode() < 0x100;
    }
    // toLatin1() cannot hold units above 0xff and would put another character in their place, so
    // such texts are checked in the wide form only.
    if (latin) {
        const QByteArray bytes = text.toLatin1();
        const auto narrow = OrloBase64::decodeStrict(QByteArrayView(bytes));
        QCOMPARE(bool(narrow), valid);
        if (valid) {
            // The comparison above returns on a mismatch, so narrow holds a value here.
            QCOMPARE(*narrow, QByteArray::fromBase64(bytes));
        }
    }
    if (valid) {
        QCOMPARE(*wide, QByteArray::fromBase64(text.toLatin1()));
        QCOMPARE(OrloBase64::decodedSize(QStringView(text)), wide->size());
    }
}

} // namespace

class TstOrloBase64 : public QObject {
    Q_OBJECT
private slots:
    // Every length up to a few vector blocks, and long inputs, against Qt's encoder and decoder.
    void roundTripsLikeQt() {
        QList<qsizetype> sizes;
        for (qsizetype n = 0; n <= 200; ++n) {
            sizes << n;
        }
        // 12288 bytes fill 16384 characters exactly; 12287 and 12289 end in one and two "=".
        sizes << 1000 << 4095 << 4096 << 4097 << 12287 << 12288 << 12289 << 100003;
        for (const qsizetype n : std::as_const(sizes)) {
            const QByteArray bytes = randomBytes(n, quint32(n + 1));
            const QByteArray encoded = OrloBase64::encode(bytes);
            QCOMPARE(encoded, bytes.toBase64());
            QCOMPARE(OrloBase64::encodedSize(n), encoded.size());
            QCOMPARE(OrloBase64::decodeStrict(QByteArrayView(encoded)), std::optional<QByteArray>(bytes));
            QCOMPARE(OrloBase64::decodeStrict(QStringView(QString::fromLatin1(encoded))),
                     std::optional<QByteArray>(bytes));
        }
    }

    void fixedCases_data() {
        QTest::addColumn<QString>("text");
        // "QR==" is valid by the rule although R leaves non-zero bits behind the only byte: 010000
        // 010001 gives 01000001, the same "A" as "QQ==".
        for (const char *t :
             {"",         "QQ==", "QUI=", "QUJD",  "QR==",  "Q===",  "====",   "QQ=",  "QQ",   "Q",
              "QQ==QQ==", "=QQ=", "QQ=A", " QUJD", "QUJD ", "QU JD", "QUJD\n", "QU-D", "QU_D", "QU.D"}) {
            QTest::newRow(t) << QString::fromLatin1(t);
        }
        // The low byte of 0x0141 is 0x41, the letter A, so a decoder that merely cut units down to
        // 8 bits would accept this text. 0x8041 below adds a set top bit, negative as a signed
        // 16-bit value.
        QTest::newRow("non-latin in the last group") << QStringLiteral("QUJDQU") + QChar(0x0141) + u'=';
        QTest::newRow("letter beyond latin") << QStringLiteral("QUJ") + QChar(0xff21);
        QTest::newRow("unit above 0x7fff") << QStringLiteral("QUJ") + QChar(0x8041);
    }
    void fixedCases() {
        QFETCH(QString, text);
        checkDecode(text);
    }

    // Any character outside the alphabet, at any place of a long text (so also inside every lane of
    // the vector code), makes it fail; "=" is accepted only as padding.
    void everyPositionOfALongText() {
        // 300 bytes encode to 400 characters without padding, so a single "=" is valid at index
        // 399 and nowhere else.
        const QString valid = QString::fromLatin1(OrloBase64::encode(randomBytes(300, 7)));
        const QList<char16_t> bad = {u'=', u'-',  u'_',  u' ',   u'\n',  u'\0', u'.', u'@',
                                     u'[', u'`',  u'{',  u'~',   u':',   0x7f,  0x80, 0xc1,
                                     0xff, 0x100, 0x141, 0x2b00, 0x8041, 0xffff};
        for (qsizetype i = 0; i < valid.size(); ++i) {
            for (const char16_t c : bad) {
                QString t = valid;
                t[i] = QChar(c);
                checkDecode(t);
            }
        }
    }

    void piecesRefusePadding() {
        char out[12];
        QVERIFY(OrloBase64::decodeUnpaddedInto(QByteArrayView("QUJDQUJD"), out));
        QVERIFY(!OrloBase64::decodeUnpaddedInto(QByteArrayView("QUJDQQ=="), out));
        QVERIFY(!OrloBase64::decodeUnpaddedInto(QByteArrayView("QUJDQ"), out));
        QVERIFY(!OrloBase64::decodeUnpaddedInto(QStringView(u"QUI="), out));
        QCOMPARE(OrloBase64::decodedSize(QByteArrayView("QUJDQ")), qsizetype(-1));
    }
};

QTEST_GUILESS_MAIN(TstOrloBase64)
#include "tst_OrloBase64.moc"
