#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

// One line of text whose letters show a linear gradient from its leading to its trailing edge,
// painted so the software renderer shows it as well. Sized to the text.
class OrloGradientTextItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY lookChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY lookChanged)
    // Evenly spaced gradient stops, leading to trailing (colours or colour names).
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY lookChanged)

public:
    explicit OrloGradientTextItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &v);
    QFont font() const { return m_font; }
    void setFont(const QFont &v);
    QVariantList colors() const;
    void setColors(const QVariantList &v);
    const QList<QColor> &colorList() const { return m_colors; }

    // The painting for an item of this size (paint() and tests).
    void paintText(QPainter *painter, const QSizeF &size) const;
    void paint(QPainter *painter) override;

protected:
    void componentComplete() override;

signals:
    void lookChanged();

private:
    // Measures the text. While QML is still setting the properties it waits for the last of them, so
    // that no font is loaded that the item never shows (the default font, before its own arrives).
    void updateImplicitSize();

    QString m_text;
    QFont m_font;
    QList<QColor> m_colors;
};
