/*
 * Checks the helpers that ready an attachment for local storage: shrinking and PNG-encoding
 * images, cleaning file names, building the stage and download names, finding a MIME type, and
 * writing or copying files with owner-only access. The helpers are called without an object, so
 * the slots share no state and can run in any order. A table-driven slot gets its rows from the
 * slot of the same name ending in _data, and the names given to QFETCH must match the columns
 * declared there. Disk access is confined to one slot, which works inside a temporary directory.
 */
#include "store/conversation/OrloAttachmentStaging.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

class tst_OrloAttachmentStaging : public QObject {
    Q_OBJECT
private slots:
    void downscaledSize_data() {
        QTest::addColumn<QSize>("in");
        QTest::addColumn<QSize>("out");
        QTest::newRow("4000x3000") << QSize(4000, 3000) << QSize(1920, 1440);
        QTest::newRow("1920x1080 unchanged") << QSize(1920, 1080) << QSize(1920, 1080);
        // The height is truncated, not rounded: 1000 * 1920 / 3001 = 639.8 gives 639.
        QTest::newRow("3001x1000") << QSize(3001, 1000) << QSize(1920, 639);
        // A width of 1919 fits a factor of 1920 / 2148 computed first and multiplied back: the
        // product can land a hair under 1920, and truncation then drops a whole pixel. The height
        // goes from 893.85 to 893.
        QTest::newRow("2148x1000") << QSize(2148, 1000) << QSize(1919, 893);
        QTest::newRow("portrait") << QSize(3000, 4000) << QSize(1440, 1920);
        // The factor 0.0192 turns a height of 10 into 0.19, which would truncate to 0. Each side
        // is held at 1 or more, because an image with a zero side is null.
        QTest::newRow("extreme panorama keeps a pixel") << QSize(100000, 10) << QSize(1919, 1);
        QTest::newRow("extreme tower keeps a pixel") << QSize(3, 50000) << QSize(1, 1919);
    }
    void downscaledSize() {
        QFETCH(QSize, in);
        QFETCH(QSize, out);
        QCOMPARE(OrloAttachmentStaging::downscaledSize(in), out);
    }

    // The image path has to agree with downscaledSize(), so 2148x1000 gives 1919x893 here too.
    void downscaleImage() {
        QImage big(2148, 1000, QImage::Format_RGB32);
        big.fill(Qt::red);
        const QImage reduced = OrloAttachmentStaging::downscaleImageIfNeeded(big);
        QCOMPARE(reduced.size(), QSize(1919, 893));
        // At any other ratio the logical size of the picture would differ from its pixel size.
        QCOMPARE(reduced.devicePixelRatio(), 1.0);
        QImage thin(4000, 1, QImage::Format_RGB32);
        thin.fill(Qt::blue);
        // The scaled height is 0.48, so the one-pixel minimum must hold for real images as well.
        QCOMPARE(OrloAttachmentStaging::downscaleImageIfNeeded(thin).size(), QSize(1920, 1));
        QImage small(640, 480, QImage::Format_RGB32);
        small.fill(Qt::green);
        // QImage compares by content, so an image within the limit has to come back with the same
        // size and pixels.
        QCOMPARE(OrloAttachmentStaging::downscaleImageIfNeeded(small), small);
    }

    void encodesPng() {
        QImage img(8, 8, QImage::Format_ARGB32);
        img.fill(Qt::yellow);
        const std::optional<QByteArray> bytes = OrloAttachmentStaging::encodeStagedImage(img);
        // QVERIFY leaves the slot on failure, which keeps the dereference below from touching an
        // empty optional.
        QVERIFY(bytes);
        QVERIFY(bytes->startsWith("\x89PNG"));
        QVERIFY(!OrloAttachmentStaging::encodeStagedImage(QImage()));
    }

    void safeFileName_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << "report.pdf"
                               << "report.pdf";
        // Each separator becomes one underscore and the dots stay, so the result is a single path
        // component.
        QTest::newRow("slashes") << "../../etc/passwd"
                                 << ".._.._etc_passwd";
        QTest::newRow("backslash") << "a\\b"
                                   << "a_b";
        // The literal is split because "\x01c" would be read as one hex escape that swallows the
        // c.
        QTest::newRow("control") << QString("a\nb\x01"
                                            "c")
                                 << "a_b_c";
        // A bare ".." names the parent directory and has no separator to replace, so the whole
        // name gives way to the fallback.
        QTest::newRow("dots only") << ".."
                                   << "file.bin";
        QTest::newRow("empty") << ""
                               << "file.bin";
        // U+202E reverses the display order of what follows, which would make this .exe look like
        // a .txt file.
        QTest::newRow("bidi override") << QString::fromUtf8("evil\u202Etxt.exe") << "evil_txt.exe";
    }
    void safeFileName() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(OrloAttachmentStaging::safeFileName(in), out);
    }

    void longNamesAreBounded() {
        // The limit counts UTF-8 bytes, not characters: these 300 letters take two bytes each, 600
        // in all.
        const QString name = QString(300, QChar(0x00e9)) + QStringLiteral(".txt");
        const QString safe = OrloAttachmentStaging::safeFileName(name);
        QVERIFY(safe.toUtf8().size() <= OrloAttachmentStaging::kMaxFileNameBytes);
        QVERIFY(!safe.isEmpty());
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(100);
        const QString cut = OrloAttachmentStaging::safeFileName(emoji);
        QVERIFY(cut.toUtf8().size() <= OrloAttachmentStaging::kMaxFileNameBytes);
        // Each emoji is a surrogate pair and four UTF-8 bytes. A cut between the halves would
        // leave a lone high surrogate at the end.
        QVERIFY(!cut.back().isHighSurrogate());
    }

    void localNames() {
        const QUuid id = QUuid::fromString(QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"));
        // The id appears in upper case and without its braces.
        QCOMPARE(OrloAttachmentStaging::stagedFileName(id, QStringLiteral("report.pdf")),
                 QStringLiteral("ovalin_stage_1B4E28BA-2FA1-11D2-883F-0016D3CCA427_report.pdf"));
        // The id, a short hash of it, then the name (or the id): one file per id.
        auto hashOf = [](const char *id) {
            // Twelve hex digits, taken over the raw id before any cleaning; that is what separates
            // ids whose cleaned text is equal.
            return QString::fromLatin1(
                QCryptographicHash::hash(QByteArray(id), QCryptographicHash::Sha256).toHex().left(12));
        };
        QCOMPARE(
            OrloAttachmentStaging::downloadedFileName(QStringLiteral("f42"), QStringLiteral("report.pdf")),
            QStringLiteral("ovalin_file_f42_") + hashOf("f42") + QStringLiteral("_report.pdf"));
        // With no name given, the cleaned id stands in for it, so a_b appears on both sides of the
        // hash.
        QCOMPARE(OrloAttachmentStaging::downloadedFileName(QStringLiteral("a/b"), QString()),
                 QStringLiteral("ovalin_file_a_b_") + hashOf("a/b") + QStringLiteral("_a_b"));
        QCOMPARE(
            OrloAttachmentStaging::downloadedFileName(QStringLiteral("x"), QStringLiteral("../../.bashrc")),
            QStringLiteral("ovalin_file_x_") + hashOf("x") + QStringLiteral("_.._.._.bashrc"));

        // Ids that clean to the same text, and long ids that differ only after the cut, stay apart.
        const QString longA = QString(300, u'x') + u'a';
        const QString longB = QString(300, u'x') + u'b';
        const QList<QPair<QString, QString>> pairs{{QStringLiteral("a/b"), QStringLiteral("a_b")},
                                                   {QStringLiteral("a\\b"), QStringLiteral("a_b")},
                                                   {longA, longB}};
        for (const auto &[one, other] : pairs) {
            // Each pair is tried with an empty name, a shared one and an overlong one: neither the
            // fallback nor the shortening may cut away the part that tells the ids apart.
            for (const QString &name : {QString(), QStringLiteral("same.txt"), QString(300, u'n')}) {
                const QString a = OrloAttachmentStaging::downloadedFileName(one, name);
                const QString b = OrloAttachmentStaging::downloadedFileName(other, name);
                QVERIFY2(a != b, qPrintable(a));
                QVERIFY(a.toUtf8().size() <= OrloAttachmentStaging::kMaxFileNameBytes);
            }
        }
    }

    void mimeTypes() {
        QCOMPARE(OrloAttachmentStaging::mimeTypeForFileName(QStringLiteral("notes")),
                 QStringLiteral("application/octet-stream"));
        QCOMPARE(OrloAttachmentStaging::mimeTypeForFileName(QStringLiteral("a.pdf")),
                 QStringLiteral("application/pdf"));
        QCOMPARE(OrloAttachmentStaging::mimeTypeForFileName(QStringLiteral("a.unknownext123")),
                 QStringLiteral("application/octet-stream"));
    }

    void privateCopiesAreOwnerOnly() {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src.bin"));
        QFile f(src);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(700000, 'x'));
        // Closing flushes the buffered bytes; otherwise the copy could come out short of 700000.
        f.close();
        // Group and others may read the source, so a copy that took over its permissions would
        // fail the mask check below.
        QFile::setPermissions(src,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
        const QString dest = dir.filePath(QStringLiteral("dest.bin"));
        QVERIFY(OrloAttachmentStaging::copyPrivately(src, dest));
        QCOMPARE(QFileInfo(dest).size(), 700000);
        QCOMPARE(QFile::permissions(dest) &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(!OrloAttachmentStaging::copyPrivately(src, dest)); // never over an existing file
        QVERIFY(!OrloAttachmentStaging::copyPrivately(dir.filePath(QStringLiteral("missing")),
                                                      dir.filePath(QStringLiteral("x"))));

        const QString written = dir.filePath(QStringLiteral("w.bin"));
        QVERIFY(OrloAttachmentStaging::writePrivately(written, "hello"));
        QCOMPARE(QFile::permissions(written) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QFile r(written);
        QVERIFY(r.open(QIODevice::ReadOnly));
        QCOMPARE(r.readAll(), QByteArray("hello"));
    }
};

// Runs with a QCoreApplication; QImage needs no GUI application. The moc output is included below
// because the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(tst_OrloAttachmentStaging)
#include "tst_OrloAttachmentStaging.moc"
