// The round-corner mask of pictures and table cards: what it cuts and what it keeps, drawn by OpenGL
// (the software renderer draws no layer effect, and there the frames' clip stands in).

#include "ViewDriver.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

class tst_OrloRoundedCornerMask : public QObject {
    Q_OBJECT
private slots:
    void cutsOnlyTheCorners_data();
    void cutsOnlyTheCorners();
    void keepsTheItemsOpacity();
};

namespace {

// A red card of 120 x 80 at (40, 40) on white, masked with the given radius.
QByteArray scene(double radius, double opacity = 1.0) {
    return QStringLiteral(R"(
        import QtQuick
        import Ovalin
        Rectangle {
            implicitWidth: 200; implicitHeight: 160
            color: "white"
            Rectangle {
                objectName: "card"
                x: 40; y: 40; width: 120; height: 80
                color: "#D02020"
                opacity: %2
                layer.enabled: true
                layer.effect: OrloRoundedCornerMask { radius: %1 }
            }
        })")
        .arg(radius)
        .arg(opacity)
        .toUtf8();
}

bool drawsEffects(ViewDriver &d) {
    return d.window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
}

// The colour at (x, y) of the scene, in item units.
QColor at(ViewDriver &d, double x, double y) {
    const QImage shot = d.grab();
    const double s = shot.width() / double(d.window()->width());
    return QColor(shot.pixel(int(x * s), int(y * s)));
}

bool isRed(const QColor &c) {
    return c.red() > 180 && c.green() < 70 && c.blue() < 70;
}
bool isWhite(const QColor &c) {
    return c.red() > 245 && c.green() > 245 && c.blue() > 245;
}

} // namespace

void tst_OrloRoundedCornerMask::cutsOnlyTheCorners_data() {
    QTest::addColumn<double>("radius");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("kept");
    // The card spans (40, 40) to (160, 120).
    QTest::newRow("centre") << 12.0 << QPointF(100, 80) << true;
    QTest::newRow("top-left corner cut") << 12.0 << QPointF(41, 41) << false;
    QTest::newRow("bottom-right corner cut") << 12.0 << QPointF(159, 119) << false;
    QTest::newRow("inside the top-left arc") << 12.0 << QPointF(46, 46) << true;
    QTest::newRow("left edge kept to its end") << 12.0 << QPointF(41, 80) << true;
    QTest::newRow("top edge kept") << 12.0 << QPointF(100, 41) << true;
    QTest::newRow("no radius keeps the corner") << 0.0 << QPointF(41, 41) << true;
    // More than half the shorter side makes a capsule, never a smaller shape.
    QTest::newRow("capped radius: the capsule's end") << 500.0 << QPointF(41, 80) << true;
    QTest::newRow("capped radius: outside the capsule") << 500.0 << QPointF(50, 44) << false;
}

void tst_OrloRoundedCornerMask::cutsOnlyTheCorners() {
    QFETCH(double, radius);
    QFETCH(QPointF, point);
    QFETCH(bool, kept);
    ViewDriver d;
    QVERIFY2(d.loadSource(scene(radius)), qPrintable(d.errors()));
    if (!drawsEffects(d))
        QSKIP("effects do not draw on this renderer");
    ViewDriver::wait(100);
    const QColor c = at(d, point.x(), point.y());
    QVERIFY2(kept ? isRed(c) : isWhite(c), qPrintable(c.name()));
    QVERIFY2(isRed(at(d, 100, 80)), "the middle of the card is drawn");
    QVERIFY2(d.errors().isEmpty(), qPrintable(d.errors()));
}

void tst_OrloRoundedCornerMask::keepsTheItemsOpacity() {
    ViewDriver d;
    QVERIFY2(d.loadSource(scene(12, 0.5)), qPrintable(d.errors()));
    if (!drawsEffects(d))
        QSKIP("effects do not draw on this renderer");
    ViewDriver::wait(100);
    // Half of #D02020 over white.
    const QColor c = at(d, 100, 80);
    QVERIFY2(qAbs(c.red() - 232) <= 6 && qAbs(c.green() - 144) <= 6 && qAbs(c.blue() - 144) <= 6,
             qPrintable(c.name()));
}

QTEST_MAIN(tst_OrloRoundedCornerMask)
#include "tst_OrloRoundedCornerMask.moc"
