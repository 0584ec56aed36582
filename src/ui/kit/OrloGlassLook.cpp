#include "ui/kit/OrloGlassLook.h"

#include <algorithm>
#include <cmath>

namespace OrloGlassLook {

namespace {
double finiteOr0(double v) {
    return std::isfinite(v) ? v : 0.0;
}
} // namespace

Shape shapeFromName(const QString &name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("circle"))
        return Shape::Circle;
    if (n == QLatin1String("roundedrectangle"))
        return Shape::RoundedRectangle;
    return Shape::Capsule;
}

QString shapeName(Shape shape) {
    switch (shape) {
    case Shape::Circle:
        return QStringLiteral("circle");
    case Shape::RoundedRectangle:
        return QStringLiteral("roundedRectangle");
    case Shape::Capsule:
        break;
    }
    return QStringLiteral("capsule");
}

double middleFillOpacity(bool isDark, double tintOpacity) {
    return isDark ? std::min(tintOpacity, 0.11) : std::min(tintOpacity + 0.08, 0.22);
}

Opacities opacities(bool isDark, double tintOpacity) {
    Opacities o;
    o.fillMiddle = middleFillOpacity(isDark, tintOpacity);
    if (isDark) {
        o.fillTop = 0.13;
        o.fillBottom = 0.14;
        o.rimFirst = 0.44;
        o.rimMiddle = 0.10;
        o.rimLast = 0.20;
        o.shadow = 0.34;
    } else {
        o.fillTop = 0.42;
        o.fillBottom = 0.03;
        o.rimFirst = 0.88;
        o.rimMiddle = 0.24;
        o.rimLast = 0.50;
        o.shadow = 0.09;
    }
    return o;
}

QPainterPath outline(Shape shape, const QRectF &rect, double cornerRadius) {
    QPainterPath path;
    if (rect.width() <= 0 || rect.height() <= 0)
        return path;
    const double half = std::min(rect.width(), rect.height()) / 2.0;
    switch (shape) {
    case Shape::Circle:
        path.addEllipse(rect.center(), half, half);
        break;
    case Shape::Capsule:
        path.addRoundedRect(rect, half, half);
        break;
    case Shape::RoundedRectangle: {
        const double r = std::clamp(finiteOr0(cornerRadius), 0.0, half);
        path.addRoundedRect(rect, r, r);
        break;
    }
    }
    return path;
}

QColor materialColor(bool isDark, bool overRealBlur) {
    // Without the blur the material is all that stands between the eye and the text behind: it has to
    // be nearly opaque for that text to be unreadable.
    if (isDark)
        return QColor::fromRgbF(0.16f, 0.16f, 0.18f, overRealBlur ? 0.30f : 0.88f);
    return QColor::fromRgbF(1.0f, 1.0f, 1.0f, overRealBlur ? 0.25f : 0.88f);
}

QRectF rimRect(const QRectF &bounds, double strokeWidth) {
    const double inset = std::max(0.0, finiteOr0(strokeWidth)) / 2.0;
    return bounds.adjusted(inset, inset, -inset, -inset);
}

double rimCornerRadius(double cornerRadius, double strokeWidth) {
    return std::max(0.0, finiteOr0(cornerRadius) - std::max(0.0, finiteOr0(strokeWidth)) / 2.0);
}

QPointF shadowOffset(double shadowY) {
    return {0.0, finiteOr0(shadowY)};
}

double shadowSigma(double shadowRadius) {
    return std::max(0.0, finiteOr0(shadowRadius)) / 2.0;
}

double shadowBleed(double shadowRadius, double shadowY) {
    // Three standard deviations hold all but a trace of the blur.
    return std::ceil(3.0 * shadowSigma(shadowRadius) + std::abs(finiteOr0(shadowY)));
}

BlurLevels blurLevels(double radius) {
    // Each level stands for a blur of its own strength (the "level of detail" 0.1, 0.3, ... 1.1); the
    // radius picks a point on that scale and each level counts the more the nearer it is, fading out
    // half a step of the scale away.
    const double lod = std::sqrt(std::max(0.0, finiteOr0(radius)) / 64.0) * 1.2 - 0.2;
    std::array<double, 6> all{};
    double sum = 0;
    for (int i = 0; i < 6; ++i) {
        const double distance = std::abs(lod - (0.1 + 0.2 * i));
        all[i] = distance >= 0.5 ? 0.0 : 1.0 - 2.0 * distance;
        sum += all[i];
    }
    if (sum <= 0) {
        // Beyond the scale: the most blurred level alone.
        all = {0, 0, 0, 0, 0, 1};
        sum = 1;
    }
    BlurLevels levels;
    // Levels that count lie within one step of the scale, so at most five of the six do.
    levels.first = all[0] > 0 ? 1 : 2;
    for (int k = 0; k < 5; ++k) {
        levels.weights[k] = all[levels.first - 1 + k] / sum;
    }
    return levels;
}

} // namespace OrloGlassLook
