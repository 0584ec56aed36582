// The chat window's first size: the phone's size where the screen has room, else fitted into the
// screen's free area with the phone's proportions where the narrowest layout allows.
#include "app/OrloWindowFit.h"

#include <QtTest>

class tst_OrloWindowFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstSize_data() {
        QTest::addColumn<QRect>("available"); // the screen's free area, logical pixels
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("minimum");
        const QSize phone(430, 932);
        const QSize narrowest(360, 640);
        QTest::newRow("full HD with a panel") << QRect(0, 0, 1920, 1040) << phone << narrowest;
        QTest::newRow("second screen, to the right, below a top bar")
            << QRect(1920, 32, 1920, 1048) << phone << narrowest;
        QTest::newRow("just tall enough") << QRect(0, 0, 446, 980) << phone << narrowest;
        QTest::newRow("one pixel short") << QRect(0, 0, 446, 979) << QSize(429, 931) << narrowest;
        // 2560x1600 at a scale of 2: 1280x800 logical, without and with a panel.
        QTest::newRow("scaled 2560x1600") << QRect(0, 0, 1280, 800) << QSize(360, 752) << narrowest;
        QTest::newRow("scaled 2560x1600 with a panel")
            << QRect(0, 0, 1280, 770) << QSize(360, 722) << narrowest;
        // 1920x1080 at a scale of 1.5.
        QTest::newRow("scaled full HD") << QRect(0, 0, 1280, 720) << QSize(360, 672) << narrowest;
        QTest::newRow("laptop 1366x768") << QRect(0, 0, 1366, 740) << QSize(360, 692) << narrowest;
        // Shorter than the narrowest layout's height: the minimum comes down to what fits.
        QTest::newRow("landscape 1024x600") << QRect(0, 0, 1024, 600) << QSize(360, 552) << QSize(360, 552);
        // Narrower than the narrowest layout: the phone's proportions, as wide as the screen allows.
        QTest::newRow("narrow portrait") << QRect(0, 0, 320, 1000) << QSize(304, 658) << QSize(304, 640);
        QTest::newRow("tiny") << QRect(0, 0, 200, 150) << QSize(184, 102) << QSize(184, 102);
        QTest::newRow("smaller than its frame") << QRect(0, 0, 10, 20) << QSize(1, 1) << QSize(1, 1);
        QTest::newRow("no screen") << QRect() << phone << narrowest;
    }
    void firstSize() {
        QFETCH(QRect, available);
        QFETCH(QSize, size);
        QFETCH(QSize, minimum);
        const OrloWindowFit::Fit fit = OrloWindowFit::firstSize(QSize(430, 932), QSize(360, 640), available);
        QCOMPARE(fit.size, size);
        QCOMPARE(fit.minimum, minimum);
        if (!available.isEmpty()) {
            // The window and its frame inside the free area; the minimum never above the size.
            const QSize frame = OrloWindowFit::kFrameAllowance;
            QVERIFY(fit.size.width() + frame.width() <= std::max(available.width(), frame.width() + 1));
            QVERIFY(fit.size.height() + frame.height() <= std::max(available.height(), frame.height() + 1));
            QVERIFY(fit.minimum.width() <= fit.size.width() && fit.minimum.height() <= fit.size.height());
        }
    }

    void proportionsKeptWhenTheWidthAllows() {
        // Where the narrowest layout is not in the way, the window is a smaller phone.
        const OrloWindowFit::Fit fit =
            OrloWindowFit::firstSize(QSize(430, 932), QSize(200, 300), QRect(0, 0, 1280, 800));
        QCOMPARE(fit.size, QSize(346, 752));
        QVERIFY(qAbs(double(fit.size.width()) / fit.size.height() - 430.0 / 932.0) < 0.005);
    }

    void frameAllowanceCounts() {
        QCOMPARE(
            OrloWindowFit::firstSize(QSize(430, 932), QSize(360, 640), QRect(0, 0, 430, 932), QSize()).size,
            QSize(430, 932));
        QCOMPARE(
            OrloWindowFit::firstSize(QSize(430, 932), QSize(360, 640), QRect(0, 0, 430, 932), QSize(0, 32))
                .size,
            QSize(415, 900));
    }
};

QTEST_APPLESS_MAIN(tst_OrloWindowFit)
#include "tst_OrloWindowFit.moc"
