#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>

#include <memory>

class OrloTimerHandle;

// A view action that runs a moment later (through the views' timer source, so tests drive it by
// hand). Every start() fires once, even when started again meanwhile.
class OrloDelayedCall : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double delay READ delay WRITE setDelay NOTIFY delayChanged)

public:
    explicit OrloDelayedCall(QObject *parent = nullptr);
    ~OrloDelayedCall() override;

    double delay() const { return m_delay; }
    void setDelay(double seconds);

    Q_INVOKABLE void start();
    int pendingCount() const { return int(m_pending.size()); }

signals:
    void delayChanged();
    void fired();

private:
    double m_delay = 0;
    int m_next = 0;
    QHash<int, std::shared_ptr<OrloTimerHandle>> m_pending;
};
