#pragma once

// Loads one view of the Ovalin QML module into an offscreen window and drives it the way a finger
// would, for interaction tests and the gallery.
//
//   ViewDriver d(&store);                       // a real OrloAppStore (or nullptr for store-less views)
//   d.setDark(true); d.setLang("ja");           // palette and lang handed to the view
//   QVERIFY2(d.load("OrloLiquidSegmentBar", {{"selectedId", "a"}, {"options", ...}}),
//   qPrintable(d.errors())); QVERIFY(d.click("segment_b"));              // objectName of any item in the
//   view QCOMPARE(d.haptics().selections, 1);        // every feedback the view asked for QSignalSpy
//   picked(d.view(), SIGNAL(select(QString)));
//
// The view gets "store", "palette" and "lang" only where it declares such a property; the extra
// properties given to load() are set before the view completes, so required properties work. The
// window is sized to the view's implicit size unless a size is given. Haptics go to a fresh
// OrloFakeHaptics for the driver's lifetime.

#include "platform/OrloFakeHaptics.h"
#include "records/OrloPalette.h"

#include <QImage>
#include <QPointer>
#include <QPointF>
#include <QQuickItem>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <memory>

class QObject;
class QQmlComponent;
class QQmlEngine;
class QQuickWindow;

class ViewDriver {
public:
    explicit ViewDriver(QObject *store = nullptr);
    ~ViewDriver();
    ViewDriver(const ViewDriver &) = delete;
    ViewDriver &operator=(const ViewDriver &) = delete;

    void setStore(QObject *store) { m_store = store; }
    void setPalette(const OrloPalette &palette) { m_palette = palette; }
    void setDark(bool dark);
    void setLang(const QString &lang) { m_lang = lang; }
    const OrloPalette &palette() const { return m_palette; }
    QString lang() const { return m_lang; }

    // Loads the type `component` of module Ovalin (a QML file of src/ui or a C++ type) with store,
    // palette, lang and props, shows it in a window of windowSize (the view's implicit size when
    // empty) and waits until it is exposed. A second load replaces the first view. False on failure,
    // and when QML warned while loading: errors() says why.
    bool load(const QString &component, const QVariantMap &props = {}, QSize windowSize = {});
    // The same for a view written inline (a whole QML document), for tests of small wrappers.
    bool loadSource(const QByteArray &qml, const QVariantMap &props = {}, QSize windowSize = {});
    // Everything QML reported while loading and since (warnings included).
    QString errors() const;
    void clearErrors();

    QQmlEngine *engine() const { return m_engine.get(); }
    QQuickWindow *window() const { return m_window.get(); }
    QQuickItem *view() const { return m_view; }

    // Sets properties on the loaded view (palette, lang or anything else) and lets it redraw.
    void setViewProperty(const char *name, const QVariant &value);

    // The first item (depth first) with this objectName, visible or not, in the view and then in the
    // rest of the window (open popups); nullptr when none.
    QQuickItem *find(const QString &objectName) const;
    QObject *findObject(const QString &objectName) const;
    // Centre of an item in window coordinates.
    static QPointF centerOf(const QQuickItem *item);
    // Lays out now what the next frame would lay out around the item (rows, columns and layouts
    // among it and its ancestors, innermost first), so that its place is where a finger would see
    // it: an item that just appeared can otherwise still sit where its row put it before.
    static void placeNow(QQuickItem *item);

    // Taps: press and release at the item's centre (false when it is missing or not visible).
    bool click(const QString &objectName);
    bool click(QQuickItem *item);
    void clickAt(QPointF windowPos);
    // Press, hold for holdMs, release.
    bool longPress(const QString &objectName, int holdMs = 900);
    void longPressAt(QPointF windowPos, int holdMs = 900);
    // Press at from, move in steps to to (about 16 ms apart), release there.
    void drag(QPointF from, QPointF to, int steps = 12, bool release = true);
    // Key presses into the focused item: text (one key event per character) or a single key.
    void type(const QString &text);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Gives the item the active focus (for typing).
    bool focus(const QString &objectName);

    // Runs the event loop for ms, so animations and timers move on.
    static void wait(int ms);
    // Lets pending bindings and one frame through.
    void settle();
    // The window's picture.
    QImage grab();

    OrloFakeHaptics &haptics() { return *m_haptics; }

private:
    void makeWindow();

    QPointer<QObject> m_store;
    OrloPalette m_palette;
    QString m_lang = QStringLiteral("en");
    std::shared_ptr<OrloFakeHaptics> m_haptics;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQmlComponent> m_component;
    QPointer<QQuickItem> m_view;
    QStringList m_errors;
};
