#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// Says whether a window has put its first frame on screen (and stays so once it has).
//
// The swap is signalled on the render thread when the threaded render loop draws. It is taken here
// through a queued connection to this object, which Qt drops with the object. A QML handler on the
// window's frameSwapped would instead have QML relay the signal through an object of its own for every
// frame drawn before the handler goes, and that relay is never freed when the window goes before it
// arrives.
class OrloFirstFrameWatcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)

public:
    explicit OrloFirstFrameWatcher(QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool isShown() const { return m_shown; }

signals:
    void windowChanged();
    // Emitted once, on this object's thread, after the first frame swapped.
    void shownChanged();

private:
    void markShown();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_swapped;
    bool m_shown = false;
};
