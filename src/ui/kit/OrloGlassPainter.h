#pragma once

#include "ui/kit/OrloGlassLook.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Draws one layer of the glass look with QPainter, so the software renderer shows it as well as
// OpenGL: the drop shadow (this item then reaches `bleed` beyond the glass on every side), the
// material and gradient fill, the gradient rim, or a plain mask of the shape for the blur.
class OrloGlassPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Part part READ part WRITE setPart NOTIFY lookChanged)
    Q_PROPERTY(QString shape READ shape WRITE setShape NOTIFY lookChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY lookChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY lookChanged)
    Q_PROPERTY(qreal tintOpacity READ tintOpacity WRITE setTintOpacity NOTIFY lookChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY lookChanged)
    Q_PROPERTY(qreal shadowRadius READ shadowRadius WRITE setShadowRadius NOTIFY lookChanged)
    Q_PROPERTY(qreal shadowY READ shadowY WRITE setShadowY NOTIFY lookChanged)
    Q_PROPERTY(bool overRealBlur READ overRealBlur WRITE setOverRealBlur NOTIFY lookChanged)
    Q_PROPERTY(qreal bleed READ bleed NOTIFY lookChanged)

public:
    enum Part { Shadow, Fill, Rim, Mask };
    Q_ENUM(Part)

    explicit OrloGlassPainter(QQuickItem *parent = nullptr);

    Part part() const { return m_part; }
    void setPart(Part v);
    QString shape() const { return OrloGlassLook::shapeName(m_shape); }
    void setShape(const QString &v);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal v);
    bool dark() const { return m_dark; }
    void setDark(bool v);
    qreal tintOpacity() const { return m_tintOpacity; }
    void setTintOpacity(qreal v);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal v);
    qreal shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(qreal v);
    qreal shadowY() const { return m_shadowY; }
    void setShadowY(qreal v);
    bool overRealBlur() const { return m_overRealBlur; }
    void setOverRealBlur(bool v);
    // The shadow layer reaches this far beyond the glass; 0 for the other layers.
    qreal bleed() const;

    // The glass's own rectangle inside this item.
    QRectF glassRect() const;

    // Draws the layer into painter for an item of this size (used by paint() and by tests).
    void paintLayer(QPainter *painter, const QSizeF &size, qreal devicePixelRatio);

    void paint(QPainter *painter) override;

    // A blurred silhouette of the shape: black at `opacity`, Gaussian blur of sigma (pixels), shape
    // drawn into rect of an image of imageSize. Exposed for tests.
    static QImage shadowImage(OrloGlassLook::Shape shape, const QSize &imageSize, const QRectF &rect,
                              double cornerRadius, double sigma, double opacity);

    // A Gaussian blur of sigma pixels over an alpha image (Format_Alpha8), as a new image.
    static QImage blurAlpha(const QImage &alpha, double sigma);

signals:
    void lookChanged();

private:
    template <typename T> void assign(T &field, const T &value);

    Part m_part = Fill;
    OrloGlassLook::Shape m_shape = OrloGlassLook::Shape::Capsule;
    qreal m_cornerRadius = 0;
    bool m_dark = false;
    qreal m_tintOpacity = 0.06;
    qreal m_strokeWidth = 1;
    qreal m_shadowRadius = 10;
    qreal m_shadowY = 4;
    bool m_overRealBlur = false;

    QImage m_shadowCache;
    QString m_shadowKey;
};
