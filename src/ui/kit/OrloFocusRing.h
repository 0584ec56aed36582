#pragma once

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>

// The ring around the control that has the keyboard's focus. There is one a window, moved into the
// focused control as its child (so it scrolls and clips with it and draws over it): no control carries
// an item of its own for a focus it rarely has.
class OrloFocusRing : public QQuickPaintedItem {
    Q_OBJECT

public:
    explicit OrloFocusRing(QQuickItem *parent = nullptr);

    // Shows the ring around item when focused, and takes it away from item when not (a ring that
    // already moved on to another control stays there).
    static void follow(QQuickItem *item, bool focused);
    // The window's ring, or nullptr while no control of it has had the focus.
    static OrloFocusRing *of(const QQuickWindow *window);
    QQuickItem *target() const { return m_target; }

    void paint(QPainter *painter) override;

    // Where a scrolling view moves (its content position) to show the span start..end of its content,
    // from pos, with the view's length, the content's origin and length: nowhere when already shown.
    static double revealedPosition(double pos, double view, double start, double end, double origin,
                                   double extent);
    // Scrolls every scrolling view around the item so that the item shows.
    static void revealInFlickables(QQuickItem *item);

    // How far the ring stands out of the control, and its stroke.
    static constexpr double kOutset = 3;
    static constexpr double kStroke = 2;

private:
    void attach(QQuickItem *item);
    void detach();
    void fit();

    QPointer<QQuickItem> m_target;
    double m_radius = 6;
    QMetaObject::Connection m_width;
    QMetaObject::Connection m_height;
};
