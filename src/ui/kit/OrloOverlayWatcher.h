#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// Says whether the window's popup overlay is up (a menu or dialog is open), without the screen that
// asks having to load the controls module: the overlay exists only once some popup has been made, and
// is found among the children of the window's content item when it appears.
class OrloOverlayWatcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

public:
    explicit OrloOverlayWatcher(QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool isOpen() const { return m_open; }

    // The popup overlay among the window's top-level items, or null while no popup was made yet.
    static QQuickItem *findOverlay(QQuickWindow *window);

signals:
    void windowChanged();
    void openChanged();

private:
    void lookForOverlay();
    void refresh();

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_overlay;
    QMetaObject::Connection m_childrenConnection;
    bool m_open = false;
};
