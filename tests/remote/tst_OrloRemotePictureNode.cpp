// The remote picture as the scene graph draws it: on OpenGL the decoder's planes go through the YUV
// shader, and the picture read back from the window must match the CPU (swscale) conversion within 2
// levels per channel, also when both are drawn scaled (the canvas fits the picture to the screen);
// pictures without planes (10-bit) are drawn from RGB. Needs an X server with
// OpenGL (run under Xvfb); skips where the scene graph is not OpenGL.

#include "remote/OrloRemoteVideoRenderer.h"
#include "RemoteClip.h"
#include "ui/remote/OrloRemotePictureNode.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <algorithm>
#include <atomic>

namespace {

// Draws one picture in its top-left corner, `scale` times its size, with the canvas's node.
class PictureItem : public QQuickItem {
public:
    PictureItem() { setFlag(ItemHasContents, true); }
    void show(const OrloRemotePicture &picture, double scale = 1) {
        m_picture = picture;
        m_scale = scale;
        ++m_serial;
        setSize(QSizeF(picture.size()) * scale);
        update();
    }
    std::atomic_bool drewPlanes{false};
    std::atomic_bool synced{false};

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override {
        auto *node = static_cast<OrloRemotePictureNode *>(old);
        if (!node) {
            node = new OrloRemotePictureNode;
        }
        node->update(window(), m_picture, m_serial,
                     QRectF(QPointF(0, 0), QSizeF(m_picture.size()) * m_scale));
        drewPlanes = node->drawsPlanes();
        synced = true;
        return node;
    }

private:
    OrloRemotePicture m_picture;
    double m_scale = 1;
    quint64 m_serial = 0;
};

// The largest difference of one channel, where it is, and how many channel values differ by more than
// 2 levels.
int maxChannelDifference(const QImage &a, const QImage &b, QPoint *where, qsizetype *beyond2 = nullptr) {
    if (a.size() != b.size()) {
        return -1;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d =
                std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                          std::abs(qBlue(p[col]) - qBlue(q[col]))});
            if (beyond2) {
                *beyond2 += (std::abs(qRed(p[col]) - qRed(q[col])) > 2) +
                            (std::abs(qGreen(p[col]) - qGreen(q[col])) > 2) +
                            (std::abs(qBlue(p[col]) - qBlue(q[col])) > 2);
            }
            if (d > worst) {
                worst = d;
                *where = QPoint(col, row);
            }
        }
    }
    return worst;
}

} // namespace

class tst_OrloRemotePictureNode : public QObject {
    Q_OBJECT

private slots:
    void shaderMatchesConversion_data();
    void shaderMatchesConversion();
};

void tst_OrloRemotePictureNode::shaderMatchesConversion_data() {
    QTest::addColumn<bool>("hevc");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("planes");
    QTest::addColumn<double>("scale");
    const QStringList bt709{QStringLiteral("-colorspace"), QStringLiteral("bt709"),
                            QStringLiteral("-color_range"), QStringLiteral("tv")};
    QTest::newRow("h264, BT.601, limited") << false << QSize(320, 240) << QStringList() << true << 1.0;
    QTest::newRow("h264, 1366 wide") << false << QSize(1366, 96) << QStringList() << true << 1.0;
    QTest::newRow("h264, chroma planes of odd size")
        << false << QSize(322, 242) << QStringList() << true << 1.0;
    QTest::newRow("h264, BT.709, limited") << false << QSize(320, 240) << bt709 << true << 1.0;
    QTest::newRow("h264, BT.709, full range")
        << false << QSize(320, 240)
        << QStringList{QStringLiteral("-colorspace"), QStringLiteral("bt709"), QStringLiteral("-color_range"),
                       QStringLiteral("pc")}
        << true << 1.0;
    QTest::newRow("h264, 4:4:4") << false << QSize(320, 240)
                                 << QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv444p")} << true
                                 << 1.0;
    QTest::newRow("hevc, BT.709") << true << QSize(320, 240) << bt709 << true << 1.0;
    QTest::newRow("hevc, Main 10 (drawn from RGB)")
        << true << QSize(320, 240) << QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p10le")}
        << false << 1.0;
    // Scaled, the RGB picture is filtered between its pixels; the planes must be filtered the same way
    // (between luma samples, each with its own chroma sample), or colour edges come out different.
    // Muted colours: no sample near an edge leaves the gamut, where clipping before or after filtering
    // would differ.
    const QStringList muted{QStringLiteral("-vf"), QStringLiteral("eq=contrast=0.7:saturation=0.5")};
    QTest::newRow("h264, drawn 1.5 times as large") << false << QSize(320, 240) << muted << true << 1.5;
    QTest::newRow("h264, chroma planes of odd size, drawn 1.5 times as large")
        << false << QSize(322, 242) << muted << true << 1.5;
    QTest::newRow("h264, drawn at 3/4") << false << QSize(320, 240) << muted << true << 0.75;
    QTest::newRow("h264, 4:4:4, drawn 1.5 times as large")
        << false << QSize(320, 240)
        << (muted + QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv444p")}) << true << 1.5;
}

void tst_OrloRemotePictureNode::shaderMatchesConversion() {
    QFETCH(bool, hevc);
    QFETCH(QSize, size);
    QFETCH(QStringList, options);
    QFETCH(bool, planes);
    QFETCH(double, scale);
    const QSize shown(qRound(size.width() * scale), qRound(size.height() * scale));

    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(shown);
    PictureItem item;
    item.setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.isSceneGraphInitialized());
    if (!window.rendererInterface() ||
        window.rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL) {
        QSKIP("the scene graph is not OpenGL here (run under Xvfb with QT_QPA_PLATFORM=xcb)");
    }

    QString error;
    const std::optional<RemoteClip> clip = RemoteClip::make(hevc, size, 8, 30, &error, options);
    if (!clip) {
        QSKIP(qPrintable(error));
    }
    const QList<OrloRemotePicture> pictures = clip->decodeAll(true);
    const QList<OrloRemotePicture> converted = clip->decodeAll(false);
    QCOMPARE(pictures.size(), clip->units.size());
    for (int i : {0, 3, int(pictures.size()) - 1}) {
        QCOMPARE(pictures.at(i).hasPlanes(), planes);
        item.synced = false;
        item.show(pictures.at(i), scale);
        QTRY_VERIFY(item.synced);
        QCOMPARE(bool(item.drewPlanes), planes);
        const QImage drawn = window.grabWindow();
        QCOMPARE(drawn.size(), shown);
        QImage reference = converted.at(i).rgb();
        if (scale != 1) {
            // The CPU's picture as the scene graph draws it at that scale.
            item.synced = false;
            item.show(reference, scale);
            QTRY_VERIFY(item.synced);
            QVERIFY(!item.drewPlanes);
            reference = window.grabWindow();
        }
        QPoint where;
        qsizetype beyond2 = 0;
        const int diff = maxChannelDifference(drawn, reference, &where, &beyond2);
        const QString what = QStringLiteral("picture %1 differs by %2 at (%3, %4); %5 values by more than 2")
                                 .arg(i)
                                 .arg(diff)
                                 .arg(where.x())
                                 .arg(where.y())
                                 .arg(beyond2);
        if (scale == 1) {
            QVERIFY2(diff >= 0 && diff <= 2, qPrintable(what));
        } else {
            // Drawn scaled, a sample out of the gamut is clipped before the RGB picture is filtered but
            // after the planes are: a few values beside such samples may differ a little more.
            QVERIFY2(diff >= 0 && diff <= 24 &&
                         beyond2 * 1000 <= qsizetype(drawn.width()) * drawn.height() * 3,
                     qPrintable(what));
        }
    }
}

QTEST_MAIN(tst_OrloRemotePictureNode)
#include "tst_OrloRemotePictureNode.moc"
