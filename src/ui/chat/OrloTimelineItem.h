#pragma once

#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// A painted item whose every frame is a pure function of a clock (seconds since 1 January 2001). While
// shown and running it reads the clock at most 30 times a second; tests stop it and set the clock.
class OrloTimelineItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal clock READ clock WRITE setClock NOTIFY clockChanged)
    Q_PROPERTY(bool clockRunning READ clockRunning WRITE setClockRunning NOTIFY clockRunningChanged)

public:
    explicit OrloTimelineItem(QQuickItem *parent = nullptr);

    qreal clock() const { return m_clock; }
    void setClock(qreal seconds);
    bool clockRunning() const { return m_clockRunning; }
    void setClockRunning(bool running);
    bool tickerActive() const { return m_ticker.isActive(); }

signals:
    void clockChanged();
    void clockRunningChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    // Whether the item wants frames at all right now (besides being shown and running).
    virtual bool wantsFrames() const { return true; }
    void updateTicker();

private:
    void updateTicker(QQuickWindow *window);

    qreal m_clock = 0;
    bool m_clockRunning = true;
    QTimer m_ticker;
};
