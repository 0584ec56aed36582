#pragma once

#include "ui/chat/OrloTimelineItem.h"

#include <QColor>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The outline laid over an assistant bubble while one of its clips plays: the bubble's shape stroked
// with a five-colour ring gradient that turns at 78 degrees a second.
class OrloActiveTtsBorderView : public OrloTimelineItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal topLeading MEMBER m_tl NOTIFY shapeChanged)
    Q_PROPERTY(qreal topTrailing MEMBER m_tr NOTIFY shapeChanged)
    Q_PROPERTY(qreal bottomLeading MEMBER m_bl NOTIFY shapeChanged)
    Q_PROPERTY(qreal bottomTrailing MEMBER m_br NOTIFY shapeChanged)
    Q_PROPERTY(bool isDark READ isDark WRITE setIsDark NOTIFY lookChanged)
    Q_PROPERTY(bool isAgent READ isAgent WRITE setIsAgent NOTIFY lookChanged)

public:
    static constexpr double kDegreesPerSecond = 78.0;
    static constexpr double kLineWidth = 1.5;

    explicit OrloActiveTtsBorderView(QQuickItem *parent = nullptr);

    // The ring's colours, first and last equal so it has no seam.
    static QList<QColor> colors(bool isDark, bool isAgent);
    // Where the ring starts at clock t, in degrees clockwise from the trailing side (0 up to 360).
    static double angleAt(double t);

    void paint(QPainter *painter) override;

    bool isDark() const { return m_isDark; }
    void setIsDark(bool dark);
    bool isAgent() const { return m_isAgent; }
    void setIsAgent(bool agent);

signals:
    void shapeChanged();
    void lookChanged();

private:
    qreal m_tl = 5, m_tr = 18, m_bl = 18, m_br = 18;
    bool m_isDark = false;
    bool m_isAgent = false;
};
