#pragma once

#include "remote/OrloHoldMouseButtonUIView.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A button that reports the moment a finger lands on it and the moment that finger lifts, so a PC
// mouse button is held exactly as long. Other fingers (on it or elsewhere) do not disturb it; a
// touch the system takes away releases it. The look is drawn by QML children bound to `lit`.
class OrloHoldMouseButton : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool isActive READ isActive WRITE setIsActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool pressed READ pressed NOTIFY litChanged)
    Q_PROPERTY(bool lit READ lit NOTIFY litChanged)

public:
    explicit OrloHoldMouseButton(QQuickItem *parent = nullptr);

    QString title() const { return m_logic.titleText; }
    void setTitle(const QString &title);
    bool isActive() const { return m_logic.isActiveHighlight; }
    void setIsActive(bool active);
    bool pressed() const { return m_logic.isPressedState; }
    bool lit() const { return m_logic.isLit(); }

signals:
    void titleChanged();
    void isActiveChanged();
    void litChanged();
    void down();
    void up();

protected:
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    static constexpr int kMouseTouchId = -1;
    OrloHoldMouseButtonUIView m_logic;
};
