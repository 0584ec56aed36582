#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

// The scanning reticle over the live camera: everything outside a centred square dimmed, corner
// brackets on the square and a scan line that the view moves up and down (scanOffset, a fraction of
// the square's side from its centre). Only drawn: codes are read from the whole picture.
class QrReticleOverlayView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor NOTIFY accentColorChanged)
    Q_PROPERTY(double scanOffset READ scanOffset WRITE setScanOffset NOTIFY scanOffsetChanged)

public:
    static constexpr double kSideFraction = 0.64;
    static constexpr double kCornerRadius = 14;
    static constexpr double kArm = 22;
    static constexpr double kLineWidth = 3.2;
    static constexpr double kDimOpacity = 0.38;

    explicit QrReticleOverlayView(QQuickItem *parent = nullptr);

    QColor accentColor() const { return m_accentColor; }
    void setAccentColor(const QColor &color);
    double scanOffset() const { return m_scanOffset; }
    void setScanOffset(double offset);

    // The reticle square in an overlay of the given size: side 0.64 × the shorter side, centred.
    static QRectF reticleRect(double width, double height);
    // The scan line: S − 24 wide, 2 tall, centred, moved down by S × offset.
    static QRectF scanLineRect(double width, double height, double offset);

    void paint(QPainter *painter) override;

signals:
    void accentColorChanged();
    void scanOffsetChanged();

private:
    QColor m_accentColor = QColor(0xE8, 0x9B, 0x5B);
    double m_scanOffset = -0.38;
};
