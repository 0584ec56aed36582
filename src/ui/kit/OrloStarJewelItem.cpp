/*
 * Draws a four-pointed star over a blurred halo of itself, both in one colour chosen from the
 * connection, server state, recording and speaking values. A setter that really changes a value
 * emits stateChanged, which the constructor ties to update(), so a repaint follows and bindings
 * read the derived colour and glow again. paint() passes the item's size and the window's pixel
 * ratio to paintJewel(), which lays down the glow first and the star on top.
 */
#include "ui/kit/OrloStarJewelItem.h"

#include "records/OrloColor.h"
#include "ui/kit/Orlo4PointStarShape.h"
#include "ui/kit/OrloGlassLook.h"
#include "ui/kit/OrloGlassPainter.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

OrloStarJewelItem::OrloStarJewelItem(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    const qreal side = kStarSize + 2 * bleed();
    setImplicitSize(side, side);
    connect(this, &OrloStarJewelItem::stateChanged, this, [this] { update(); });
}

QColor OrloStarJewelItem::jewelColor(const OrloPalette &palette, bool connected, const QString &serverState,
                                     bool isRecording, bool isSpeaking) {
    // The order of the tests is the priority: recording while the server is "thinking" gives red,
    // and a "busy" server stays amber even when not connected, because the connection is tested
    // last.
    if (isRecording)
        return palette.accentRed;
    const QString state = serverState.toLower();
    if (state == QLatin1String("thinking") || state == QLatin1String("processing") ||
        state == QLatin1String("busy"))
        return palette.accentAmber;
    if (isSpeaking || state == QLatin1String("speaking"))
        return palette.accentBlue;
    if (!connected)
        return palette.textMuted;
    return palette.isDark ? orloColorFromHex(0xFDBA74) : palette.accentBlue;
}

QColor OrloStarJewelItem::jewelColor() const {
    return jewelColor(m_palette, m_connected, m_serverState, m_isRecording, m_isSpeaking);
}

qreal OrloStarJewelItem::bleed() {
    return OrloGlassLook::shadowBleed(kGlowRadius, 0);
}

void OrloStarJewelItem::setPaletteValue(const QVariant &v) {
    // A variant of another type leaves the present palette in place; without this test, value()
    // could hand back a default-constructed palette.
    if (v.metaType() != QMetaType::fromType<OrloPalette>())
        return;
    const OrloPalette p = v.value<OrloPalette>();
    if (p == m_palette)
        return;
    m_palette = p;
    Q_EMIT stateChanged();
}

// Comparing first keeps a repeated value from causing a repaint. For the server state the
// comparison heeds case, so "Busy" after "busy" emits although the colour stays the same.
#define ORLO_JEWEL_SETTER(name, field, type)                                                                 \
    void OrloStarJewelItem::name(type v) {                                                                   \
        if (field == v)                                                                                      \
            return;                                                                                          \
        field = v;                                                                                           \
        Q_EMIT stateChanged();                                                                               \
    }
ORLO_JEWEL_SETTER(setConnected, m_connected, bool)
ORLO_JEWEL_SETTER(setServerState, m_serverState, const QString &)
ORLO_JEWEL_SETTER(setIsRecording, m_isRecording, bool)
ORLO_JEWEL_SETTER(setIsSpeaking, m_isSpeaking, bool)
#undef ORLO_JEWEL_SETTER

void OrloStarJewelItem::paintJewel(QPainter *painter, const QSizeF &size, qreal dpr) const {
    const QRectF star(QPointF((size.width() - kStarSize) / 2, (size.height() - kStarSize) / 2),
                      QSizeF(kStarSize, kStarSize));
    const QColor color = jewelColor();
    painter->setRenderHint(QPainter::Antialiasing);

    // The glow: the star blurred, in its own colour at the glow's strength.
    const QSize px(qCeil(size.width() * dpr), qCeil(size.height() * dpr));
    // Glow and mask are sized in device pixels, rounded up so no edge is lost: 17 points at a
    // ratio of 1.25 make 21.25, hence 22 pixels.
    QImage glow(px, QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    QImage mask(px, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The inner scope ends this painter before the blur reads the mask.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        // The glow's strength enters as alpha, 0.45 or 0.12; the black does not matter, since
        // Alpha8 stores no colour.
        p.fillPath(Orlo4PointStarShape::path(star), QColor::fromRgbF(0, 0, 0, float(glowOpacity())));
    }
    const QImage blurred = OrloGlassPainter::blurAlpha(mask, OrloGlassLook::shadowSigma(kGlowRadius) * dpr);
    {
        QPainter p(&glow);
        p.drawImage(0, 0, blurred);
        // SourceIn keeps the blurred alpha and replaces the colour. The fill is built from red,
        // green and blue alone, so it is opaque and does not weaken the glow a second time.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(glow.rect(), QColor(color.red(), color.green(), color.blue()));
    }
    // Set after the painting above, which counts in raw pixels; from here on the image is drawn at
    // its logical size.
    glow.setDevicePixelRatio(dpr);
    painter->drawImage(QPointF(0, 0), glow);

    painter->fillPath(Orlo4PointStarShape::path(star), color);
}

void OrloStarJewelItem::paint(QPainter *painter) {
    paintJewel(painter, size(), window() ? window()->effectiveDevicePixelRatio() : 1.0);
}
