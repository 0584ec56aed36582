// The scanning reticle's geometry: the square of 0.64 × the shorter side, centred, and the scan line
// S − 24 wide moved by S × offset; and that it draws the dimming outside the square only.

#include "ui/media/QrReticleOverlayView.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

class tst_QrReticleOverlayView : public QObject {
    Q_OBJECT
private slots:
    void square_data();
    void square();
    void scanLine_data();
    void scanLine();
    void dimsOutsideOnly();
};

void tst_QrReticleOverlayView::square_data() {
    QTest::addColumn<QSizeF>("overlay");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("camera card") << QSizeF(354, 290) << QRectF(84.2, 52.2, 185.6, 185.6);
    QTest::newRow("portrait") << QSizeF(200, 400) << QRectF(36, 136, 128, 128);
    QTest::newRow("square") << QSizeF(100, 100) << QRectF(18, 18, 64, 64);
    QTest::newRow("empty") << QSizeF(0, 0) << QRectF(0, 0, 0, 0);
}

void tst_QrReticleOverlayView::square() {
    QFETCH(QSizeF, overlay);
    QFETCH(QRectF, expected);
    const QRectF r = QrReticleOverlayView::reticleRect(overlay.width(), overlay.height());
    QVERIFY(qAbs(r.x() - expected.x()) < 1e-9 && qAbs(r.y() - expected.y()) < 1e-9);
    QVERIFY(qAbs(r.width() - expected.width()) < 1e-9 && qAbs(r.height() - expected.height()) < 1e-9);
}

void tst_QrReticleOverlayView::scanLine_data() {
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("centreY");
    // 100 × 100: S = 64, centre 50.
    QTest::newRow("start, above the centre") << -0.38 << 50 - 64 * 0.38;
    QTest::newRow("centre") << 0.0 << 50.0;
    QTest::newRow("end, below the centre") << 0.38 << 50 + 64 * 0.38;
}

void tst_QrReticleOverlayView::scanLine() {
    QFETCH(double, offset);
    QFETCH(double, centreY);
    const QRectF line = QrReticleOverlayView::scanLineRect(100, 100, offset);
    QCOMPARE(line.width(), 40.0);
    QCOMPARE(line.height(), 2.0);
    QVERIFY(qAbs(line.center().x() - 50) < 1e-9);
    QVERIFY(qAbs(line.center().y() - centreY) < 1e-9);
    // The line stays inside the square over its whole sweep.
    QVERIFY(QrReticleOverlayView::reticleRect(100, 100).contains(line));
}

void tst_QrReticleOverlayView::dimsOutsideOnly() {
    QrReticleOverlayView view;
    view.setSize(QSizeF(200, 200));
    view.setScanOffset(0.38); // out of the way of the centre
    QImage picture(200, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    view.paint(&painter);
    painter.end();
    // Outside: white under black at 0.38. Inside, away from the brackets and the line: untouched.
    const QColor outside = picture.pixelColor(5, 5);
    QVERIFY(qAbs(outside.red() - 158) <= 2);
    QCOMPARE(picture.pixelColor(100, 100), QColor(Qt::white));
}

QTEST_MAIN(tst_QrReticleOverlayView)
#include "tst_QrReticleOverlayView.moc"
