#pragma once

#include "records/OrloPalette.h"

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The wordmark's jewel: the four-pointed star in a colour that tells what the assistant is doing,
// with a soft glow of the same colour, painted so the software renderer shows the glow too. The star
// fills starSize x starSize in the centre; the item reaches `bleed` further on every side for the glow.
class OrloStarJewelItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant palette READ paletteValue WRITE setPaletteValue NOTIFY stateChanged)
    Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY stateChanged)
    Q_PROPERTY(QString serverState READ serverState WRITE setServerState NOTIFY stateChanged)
    Q_PROPERTY(bool isRecording READ isRecording WRITE setIsRecording NOTIFY stateChanged)
    Q_PROPERTY(bool isSpeaking READ isSpeaking WRITE setIsSpeaking NOTIFY stateChanged)
    Q_PROPERTY(QColor jewelColor READ jewelColor NOTIFY stateChanged)
    Q_PROPERTY(qreal glowOpacity READ glowOpacity NOTIFY stateChanged)
    Q_PROPERTY(qreal starSize READ starSize CONSTANT)
    Q_PROPERTY(qreal bleed READ bleed CONSTANT)

public:
    static constexpr double kStarSize = 11;
    static constexpr double kGlowRadius = 3.5;

    explicit OrloStarJewelItem(QQuickItem *parent = nullptr);

    // The first rule that holds: recording red; "thinking", "processing" or "busy" (any case, no
    // blanks around) amber; a reply playing, or "speaking", the accent; not connected muted; else the
    // fixed warm #FDBA74 on the dark palette and the accent on the light one.
    static QColor jewelColor(const OrloPalette &palette, bool connected, const QString &serverState,
                             bool isRecording, bool isSpeaking);
    // The glow is strong while connected and faint otherwise.
    static double glowOpacity(bool connected) { return connected ? 0.45 : 0.12; }

    QVariant paletteValue() const { return QVariant::fromValue(m_palette); }
    void setPaletteValue(const QVariant &v);
    bool connected() const { return m_connected; }
    void setConnected(bool v);
    QString serverState() const { return m_serverState; }
    void setServerState(const QString &v);
    bool isRecording() const { return m_isRecording; }
    void setIsRecording(bool v);
    bool isSpeaking() const { return m_isSpeaking; }
    void setIsSpeaking(bool v);
    QColor jewelColor() const;
    qreal glowOpacity() const { return glowOpacity(m_connected); }
    static qreal starSize() { return kStarSize; }
    static qreal bleed();

    // Paints glow and star for an item of this size (paint() and tests).
    void paintJewel(QPainter *painter, const QSizeF &size, qreal devicePixelRatio) const;
    void paint(QPainter *painter) override;

signals:
    void stateChanged();

private:
    OrloPalette m_palette = OrloPalette::lightPalette();
    bool m_connected = false;
    QString m_serverState = QStringLiteral("idle");
    bool m_isRecording = false;
    bool m_isSpeaking = false;
};
