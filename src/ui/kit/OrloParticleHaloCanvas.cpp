/*
 * Paints dots drifting around a rounded outline, together with a soft glow and a rim whose
 * gradient turns. frame() works out one moment from size, state, theme, intensity and time alone,
 * and paintFrame() only draws that result. The dots come from a table built once from a fixed seed
 * and shared between halos, so equal inputs give equal frames. A timer feeds the clock while the
 * item is visible in a window and the clock is set to run, and the setters for values that paint()
 * uses ask for a repaint on change.
 */
#include "ui/kit/OrloParticleHaloCanvas.h"

#include "ui/kit/OrloViewClock.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// SplitMix64: the same table on every device and every run.
class SplitMix64 {
public:
    explicit SplitMix64(quint64 seed) : m_state(seed) {}
    quint64 next() {
        // The unsigned sum and the products below wrap at 64 bits, which the generator relies on.
        m_state += 0x9E3779B97F4A7C15ULL;
        quint64 z = m_state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // The top 53 bits fit a double's precision exactly, so the result runs from 0 up to but never
    // reaching 1.
    double unit() { return double(next() >> 11) * 0x1.0p-53; }

private:
    quint64 m_state;
};

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

QColor rgb(int r, int g, int b) {
    return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
}

bool isListening(const QString &s) {
    return s == QLatin1String("listening") || s == QLatin1String("awake");
}
bool isThinking(const QString &s) {
    return s == QLatin1String("thinking") || s == QLatin1String("processing");
}

QPainterPath outlinePath(const QRectF &rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

OrloParticleHaloCanvas::OrloParticleHaloCanvas(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitWidth(144);
    setImplicitHeight(144);
    m_ticker.setInterval(OrloViewClock::kFrameIntervalMs);
    connect(&m_ticker, &QTimer::timeout, this, &OrloParticleHaloCanvas::tick);
    // Made with a parent already in a window: the base class saw that scene change, not this one.
    updateTicker(window());
}

QList<OrloParticleSpec> OrloParticleHaloCanvas::buildParticles() {
    SplitMix64 rng(kSeed);
    QList<OrloParticleSpec> out;
    out.reserve(kParticleCount);
    for (int i = 0; i < kParticleCount; ++i) {
        OrloParticleSpec p;
        // The order of the draws is part of the result: adding, removing or swapping one changes
        // the values that come after it, and with them the whole table.
        const bool large = rng.unit() < 0.15;
        // Both branches draw exactly once, so a large dot and a small one leave the sequence at
        // the same place.
        p.dotRadius = large ? 0.95 + 0.45 * rng.unit() : 0.42 + 0.36 * rng.unit();
        p.u = rng.unit();
        // Offset along the outward normal, from -12 to just under 18, so more dots start outside
        // the outline than inside.
        p.radOff = 30 * rng.unit() - 12;
        p.gain = 0.55 * rng.unit() + 0.45;
        p.wx1 = 0.26 * rng.unit() + 0.22;
        p.wx2 = 0.36 * rng.unit() + 0.48;
        p.wy1 = 0.25 * rng.unit() + 0.2;
        p.wy2 = 0.35 * rng.unit() + 0.44;
        p.ax1 = 2.4 * rng.unit() + 1.4;
        p.ax2 = 1.1 * rng.unit() + 0.6;
        p.ay1 = 2.4 * rng.unit() + 1.4;
        p.ay2 = 1.1 * rng.unit() + 0.6;
        p.phx1 = kTwoPi * rng.unit();
        p.phx2 = kTwoPi * rng.unit();
        p.phy1 = kTwoPi * rng.unit();
        p.phy2 = kTwoPi * rng.unit();
        p.phLum = kTwoPi * rng.unit();
        // The low two bits give 0 to 3, one index for each of the four state colours.
        p.paletteIndex = int(rng.next() & 3U);
        out.append(p);
    }
    return out;
}

const QList<OrloParticleSpec> &OrloParticleHaloCanvas::particles() {
    // Several halos may draw for the first time together; the table is still built once.
    static std::once_flag once;
    static QList<OrloParticleSpec> table;
    std::call_once(once, [] { table = buildParticles(); });
    return table;
}

// The order of the colours matters: the first three are also the gradient stops in paintFrame(),
// while the fourth shows only on dots.
std::array<QColor, 4> OrloParticleHaloCanvas::stateColors(const QString &state, bool isDark) {
    const QString s = state.toLower();
    if (isListening(s)) {
        return isDark ? std::array{rgb(238, 151, 176), rgb(253, 186, 116), rgb(250, 245, 242),
                                   rgb(229, 115, 132)}
                      : std::array{rgb(201, 52, 78), rgb(201, 112, 40), rgb(122, 92, 72), rgb(17, 17, 20)};
    }
    if (isThinking(s)) {
        return isDark
                   ? std::array{rgb(253, 186, 116), rgb(232, 155, 91), rgb(250, 245, 242), rgb(212, 168, 140)}
                   : std::array{rgb(201, 112, 40), rgb(217, 119, 38), rgb(122, 92, 72), rgb(17, 17, 20)};
    }
    return isDark ? std::array{rgb(253, 186, 116), rgb(238, 151, 176), rgb(250, 245, 242), rgb(212, 168, 140)}
                  : std::array{rgb(201, 112, 40), rgb(122, 92, 72), rgb(17, 17, 20), rgb(185, 78, 103)};
}

double OrloParticleHaloCanvas::baseBrightness(const QString &state, bool isDark, double intensity) {
    const QString s = state.toLower();
    const double c = clamp01(intensity);
    if (isListening(s)) {
        return 0.42 + 0.16 * c;
    }
    // Speaking shares this brightness but not the colours; stateColors() gives it the default set.
    if (isThinking(s) || s == QLatin1String("speaking")) {
        return 0.36 + 0.14 * c;
    }
    if (s == QLatin1String("committed")) {
        return 0.4;
    }
    return isDark ? 0.24 : 0.2;
}

bool OrloParticleHaloCanvas::frameRect(const QSizeF &canvas, QRectF *rect, double *radius) {
    // When this returns false, rect and radius are left untouched. A 144 by 144 canvas gives a 124
    // by 124 rectangle with radius min(62, 29) = 29.
    if (canvas.width() <= 32 || canvas.height() <= 24) {
        return false;
    }
    const double w = std::max(canvas.width() - 20, 24.0);
    const double h = std::max(canvas.height() - 20, 24.0);
    *rect = QRectF(10, 10, w, h);
    *radius = std::min(h / 2, 29.0);
    return true;
}

// Finds the point s units along the outline, clockwise from the left end of the top edge, with its
// outward normal. Each piece passed is subtracted from s. For a 124 square with r = 29 the sides
// are 66 and the corners about 45.6, so s = 100 leaves 34 after the top edge and lands in the top
// right corner at 34 / 29 - pi / 2, about -0.4 radians.
OrloParticleHaloCanvas::OutlinePoint OrloParticleHaloCanvas::outlinePoint(const QRectF &rect, double r,
                                                                          double s) {
    const double left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
    const double sh = std::max(rect.width() - 2 * r, 0.0);
    const double sv = std::max(rect.height() - 2 * r, 0.0);
    const double q = r * kPi / 2;
    // Keeps the divisions by the radius defined when r is 0.
    const double rho = std::max(r, 1.0);
    auto corner = [&](double cx, double cy, double theta) {
        const QPointF n(std::cos(theta), std::sin(theta));
        return OutlinePoint{QPointF(cx, cy) + r * n, n};
    };
    if (s < sh) {
        return {QPointF(left + r + s, top), QPointF(0, -1)};
    }
    s -= sh;
    if (s < q) {
        return corner(right - r, top + r, s / rho - kPi / 2);
    }
    s -= q;
    if (s < sv) {
        return {QPointF(right, top + r + s), QPointF(1, 0)};
    }
    s -= sv;
    if (s < q) {
        return corner(right - r, bottom - r, s / rho);
    }
    s -= q;
    if (s < sh) {
        return {QPointF(right - r - s, bottom), QPointF(0, 1)};
    }
    s -= sh;
    if (s < q) {
        return corner(left + r, bottom - r, s / rho + kPi / 2);
    }
    s -= q;
    if (s < sv) {
        return {QPointF(left, bottom - r - s), QPointF(-1, 0)};
    }
    s -= sv;
    // The last corner takes whatever is left without a test, so rounding near the full length
    // still gives a point.
    return corner(left + r, top + r, s / rho + kPi);
}

OrloParticleHaloCanvas::Frame OrloParticleHaloCanvas::frame(const QSizeF &canvas, const QString &state,
                                                            bool isDark, double intensity, double t) {
    Frame f;
    if (!frameRect(canvas, &f.rect, &f.radius)) {
        return f;
    }
    f.empty = false;
    const QRectF &rect = f.rect;
    const double r = f.radius;
    const double w = rect.width(), h = rect.height();
    const double c = clamp01(intensity);
    f.colors = stateColors(state, isDark);

    f.glowOpacity = (isDark ? 0.16 : 0.11) + 0.14 * c;
    f.glowWidth = 10 + 6 * c;

    // The rim gradient turns at 42 degrees per second at intensity 0 and 78 at 1. At t = 10 and
    // intensity 0 that is 420, which fmod brings back to 60.
    const double a = std::fmod(t * (42 + 36 * c), 360.0) * kPi / 180.0;
    const QPointF mid = rect.center();
    const QPointF delta(0.48 * w * std::cos(a), 0.65 * h * std::sin(a));
    // The two ends lie opposite each other on an ellipse around the centre, so the gradient's
    // middle stop stays at the centre.
    f.rimFrom = mid + delta;
    f.rimTo = mid - delta;
    f.rimWidth = 1.35 + 0.55 * c;

    const double sh = std::max(w - 2 * r, 0.0);
    const double sv = std::max(h - 2 * r, 0.0);
    // Four quarter arcs make one full circle, plus the straight sides: about 182.2 + 264 = 446.2
    // for the 124 square with r = 29.
    const double length = 2 * kPi * r + 2 * sh + 2 * sv;
    if (length <= 1) {
        // The frame is no longer marked empty at this point, so the glow and rim are still drawn
        // without dots.
        return f;
    }
    const double drift = 0.85 + 0.55 * c;
    const double wobble = 0.7 + 1.2 * c;
    const double brightness = baseBrightness(state, isDark, intensity);
    const double innerLeft = rect.left() + r, innerRight = rect.right() - r;
    const double innerTop = rect.top() + r, innerBottom = rect.bottom() - r;
    const QList<OrloParticleSpec> &table = particles();
    f.dots.reserve(table.size());
    for (int i = 0; i < table.size(); ++i) {
        const OrloParticleSpec &p = table.at(i);
        const OutlinePoint on = outlinePoint(rect, r, p.u * length);
        const double bx = on.point.x() + p.radOff * on.normal.x();
        const double by = on.point.y() + p.radOff * on.normal.y();
        // Each axis adds two waves with the dot's own speeds and phases. The wobble takes its
        // phase from the base position instead, so dots that lie close together sway together.
        const double x =
            bx + drift * (p.ax1 * std::sin(t * p.wx1 + p.phx1) + p.ax2 * std::cos(t * p.wx2 + p.phx2)) +
            wobble * std::sin(0.26 * t + 0.03 * by);
        const double y =
            by + drift * (p.ay1 * std::cos(t * p.wy1 + p.phy1) + p.ay2 * std::sin(t * p.wy2 + p.phy2)) +
            wobble * std::cos(0.23 * t + 0.025 * bx);
        // std::clamp needs a low bound that is not above the high one. The radius is limited by
        // height only, so a 40 by 144 canvas has innerLeft = 39 and innerRight = 5; the max()
        // keeps the range valid there.
        const double cx = std::clamp(x, innerLeft, std::max(innerLeft, innerRight));
        const double cy = std::clamp(y, innerTop, std::max(innerTop, innerBottom));
        // Signed distance to the outline, negative inside: the distance to the inner rectangle
        // less the radius. On the 124 square a dot at x = 139, halfway down, has cx = 105 and
        // gives 34 - 29 = 5.
        double d = std::hypot(x - cx, y - cy) - r;
        // Written as a negated range test so that a NaN distance is skipped as well.
        if (!(d > -11 && d < 18)) {
            continue;
        }
        double fall = 0;
        if (d < 0) {
            // Dots up to 11 units inside count as lying on the outline and keep full strength.
            d = 0;
        } else {
            fall = clamp01(d / 18);
        }
        // Two falloffs are multiplied: edge brings the dot to zero at 18 units, while glow dims it
        // much sooner. At d = 9, edge is 0.5625 and glow about 0.28, leaving roughly 0.16.
        const double edge = std::pow(1 - fall * fall, 2);
        const double glow = std::exp(-std::pow(d / 7.5, 1.38));
        // Five twinkle speeds, from 0.55 to 0.83 in steps of 0.07, chosen by the dot's place in
        // the table.
        const double speed = 0.55 + (i % 5) * 0.35 * 0.2;
        // The sine is moved into 0 to 1 and then squared, so a dot stays dim for longer than it
        // stays bright.
        const double twinkle = std::pow(0.5 * std::sin(t * speed + p.phLum) + 0.5, 2);
        const double alpha = std::clamp(brightness * p.gain * twinkle * edge * glow, 0.0, 0.58);
        if (alpha <= 0.015) {
            continue;
        }
        f.dots.append(Dot{QPointF(x, y), p.dotRadius, alpha, p.paletteIndex % 4});
    }
    return f;
}

void OrloParticleHaloCanvas::paintFrame(QPainter *painter, const Frame &f) {
    if (f.empty) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath outline = outlinePath(f.rect, f.radius);

    // Glow: one stroke, so the layer's opacity is the stroke's.
    QLinearGradient glow(f.rect.left(), f.rect.center().y(), f.rect.right(), f.rect.center().y());
    glow.setColorAt(0, f.colors[0]);
    glow.setColorAt(0.5, f.colors[1]);
    glow.setColorAt(1, f.colors[2]);
    painter->setOpacity(f.glowOpacity);
    // The stroke straddles the outline: at its widest, 16, it reaches 8 units outwards, within the
    // 10 unit margin that frameRect() leaves on canvases at least 44 units each way.
    painter->strokePath(outline, QPen(QBrush(glow), f.glowWidth));
    // Back to full opacity, because the rim and the dots carry their transparency in their
    // colours.
    painter->setOpacity(1);

    QLinearGradient rim(f.rimFrom, f.rimTo);
    auto withAlpha = [](QColor c, double a) {
        c.setAlphaF(float(a));
        return c;
    };
    rim.setColorAt(0, withAlpha(f.colors[0], 0.82));
    rim.setColorAt(0.5, withAlpha(f.colors[1], 0.65));
    rim.setColorAt(1, withAlpha(f.colors[2], 0.75));
    painter->strokePath(outline, QPen(QBrush(rim), f.rimWidth));

    painter->setPen(Qt::NoPen);
    for (const Dot &d : f.dots) {
        painter->setBrush(withAlpha(f.colors[size_t(d.colorIndex)], d.alpha));
        painter->drawEllipse(d.center, d.radius, d.radius);
    }
    painter->restore();
}

void OrloParticleHaloCanvas::paint(QPainter *painter) {
    paintFrame(painter, frame(size(), m_state, m_palette.isDark, m_intensity, m_clock));
}

void OrloParticleHaloCanvas::setState(const QString &state) {
    if (m_state == state) {
        return;
    }
    m_state = state;
    emit stateChanged();
    update();
}

void OrloParticleHaloCanvas::setPalette(const OrloPalette &palette) {
    if (m_palette == palette) {
        return;
    }
    m_palette = palette;
    emit orloPaletteChanged();
    update();
}

void OrloParticleHaloCanvas::setIntensity(qreal intensity) {
    if (m_intensity == intensity) {
        return;
    }
    m_intensity = intensity;
    emit intensityChanged();
    update();
}

void OrloParticleHaloCanvas::setClock(qreal seconds) {
    if (m_clock == seconds) {
        return;
    }
    m_clock = seconds;
    emit clockChanged();
    update();
}

void OrloParticleHaloCanvas::setClockRunning(bool running) {
    if (m_clockRunning == running) {
        return;
    }
    m_clockRunning = running;
    emit clockRunningChanged();
    updateTicker(window());
}

void OrloParticleHaloCanvas::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // value.window is the window being entered, or null when the item leaves one, which stops
        // the timer.
        updateTicker(value.window);
    } else if (change == ItemVisibleHasChanged) {
        updateTicker(window());
    }
}

void OrloParticleHaloCanvas::updateTicker(QQuickWindow *window) {
    // A hidden halo costs nothing: no frames until it shows again.
    const bool run = m_clockRunning && isVisible() && window != nullptr;
    // A timer that already runs is left alone, so repeated calls do not restart its interval. The
    // tick() ahead of start() brings the clock up to date at once instead of one interval later.
    if (run && !m_ticker.isActive()) {
        tick();
        m_ticker.start();
    } else if (!run) {
        m_ticker.stop();
    }
}

void OrloParticleHaloCanvas::tick() {
    setClock(OrloViewClock::now());
}
