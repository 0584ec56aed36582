/*
 * Gives QML one object for text, fonts, colours, symbols and touch feedback. Most calls pass
 * straight on to the code that does the work, and only convert between QML's values and its types.
 * Logic of its own lies in the press keys, the choice and sizing of fonts, and the guarding of
 * numbers that may be out of range or not finite. The helpers are static and keep no state in the
 * object; the constructor's one task is to set up the font fallbacks.
 */
#include "ui/kit/OrloKit.h"

#include "platform/OrloHaptics.h"
#include "records/OrloI18n.h"
#include "records/OrloTextSanitizer.h"
#include "records/OrloThemeResolver.h"
#include "store/conversation/OrloVideoHelper.h"
#include "ui/kit/OrloFocusRing.h"
#include "ui/kit/OrloGlassLook.h"
#include "ui/kit/OrloGlassPreset.h"
#include "ui/kit/OrloSymbols.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// A value from QML as the text a placeholder shows: whole numbers without a decimal point (QML hands
// every number over as a double), everything else as the translation layer describes it.
QString describeValue(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // The bound is 2 to the 53rd, beyond which a double no longer holds every whole number. So
        // 3.0 becomes "3", while 2.5, infinities and not-a-number go to describeDouble().
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        return OrloI18n::detail::describeDouble(d);
    }
    default:
        return value.toString();
    }
}

} // namespace

OrloKit::OrloKit(QObject *parent) : QObject(parent) {
    installFontFallbacks();
}

OrloKit *OrloKit::create(QQmlEngine *qmlEngine, QJSEngine *) {
    auto *kit = new OrloKit(nullptr);
    // The instance has no parent, so the QML engine is made its owner and deletes it.
    QQmlEngine::setObjectOwnership(kit, QQmlEngine::JavaScriptOwnership);
    Q_UNUSED(qmlEngine);
    return kit;
}

bool OrloKit::isPressKey(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

bool OrloKit::takePressKey(QObject *keyEvent) {
    // A missing event or another key returns false with the event left as it was, so it can travel
    // on to other handlers.
    if (!keyEvent || !isPressKey(keyEvent->property("key").toInt())) {
        return false;
    }
    // Accepted before the repeat check, so that the repeats of a held key do not reach a parent
    // item either.
    keyEvent->setProperty("accepted", true);
    return !keyEvent->property("isAutoRepeat").toBool();
}

void OrloKit::focusRing(QQuickItem *item, bool focused) {
    OrloFocusRing::follow(item, focused);
}

QString OrloKit::symbolFamily() {
    return OrloSymbols::family();
}

void OrloKit::installFontFallbacks() {
    const QStringList fallbacks{cjkFamily(), emojiFamily()};
    for (const QString &family : {systemFamily(), roundedFamily()}) {
        // Qt keeps substitutes in lower case.
        if (QFont::substitutes(family).join(QLatin1Char(',')).toLower() !=
            fallbacks.join(QLatin1Char(',')).toLower()) {
            // insertSubstitutions appends to an existing list, so the old one is cleared first;
            // otherwise its entries would stay ahead of the CJK and emoji fonts. The comparison
            // above spares this work when the list is already right.
            QFont::removeSubstitutions(family);
            QFont::insertSubstitutions(family, fallbacks);
        }
    }
}

QString OrloKit::t(const QString &key, const QString &lang) {
    return OrloI18n::t(key, lang);
}

QString OrloKit::tf(const QString &key, const QString &lang, const QVariantList &values) {
    QStringList texts;
    texts.reserve(values.size());
    for (const QVariant &v : values)
        texts.append(describeValue(v));
    return OrloI18n::tf(key, lang, texts);
}

QString OrloKit::inlineText(const QString &lang, const QString &english, const QString &vietnamese) {
    return lang == QLatin1String("vi") ? vietnamese : english;
}

QString OrloKit::cleanForDisplay(const QString &text) {
    return OrloTextSanitizer::cleanForDisplay(text);
}

QString OrloKit::formatTimestamp(double secondsOrMillis) {
    return OrloTextSanitizer::formatTimestamp(secondsOrMillis);
}

QString OrloKit::formatByteSize(double bytes) {
    // QML numbers are doubles; anything outside the 64-bit range (or not a number) is clamped first.
    qint64 count = 0;
    if (std::isfinite(bytes)) {
        // Just below the largest qint64, about 9.22e18, because converting a double outside that
        // range is undefined. Infinities and not-a-number skip this and count as 0 bytes.
        constexpr double kMax = 9.2e18;
        count = qint64(std::clamp(bytes, -kMax, kMax));
    }
    return OrloVideoHelper::formatByteSize(count);
}

QString OrloKit::symbol(const QString &name) {
    return OrloSymbols::glyph(name);
}

OrloPalette OrloKit::paletteFor(const QString &theme) {
    // The desktop's scheme is read at the moment of the call, and the palette returned is a value
    // that does not change later.
    return OrloThemeResolver::palette(theme, OrloThemeResolver::systemColorScheme());
}

QFont OrloKit::font(const QString &design, double size, int weight) {
    QString family = design;
    if (design == QLatin1String("system")) {
        family = systemFamily();
    } else if (design == QLatin1String("symbol")) {
        family = symbolFamily();
        // An icon font fills less of its em than the phone's symbols do at the same size.
        size *= kSymbolScale;
    } else if (design == QLatin1String("rounded")) {
        // A weight of 300 or less takes the Light family and exactly 500 the Medium one. Others,
        // such as 400 or 700, stay with the base family and rely on setWeight below.
        family = roundedFamily();
        // The rounded family ships its light and medium faces as families of their own.
        if (weight <= QFont::Light)
            family = roundedFamily() + QStringLiteral(" Light");
        else if (weight == QFont::Medium)
            family = roundedFamily() + QStringLiteral(" Medium");
    }
    QFont f(family);
    // Layout sizes are device-independent pixels; QFont keeps fractions only in points.
    const double dpi = qGuiApp && QGuiApplication::primaryScreen()
                           ? QGuiApplication::primaryScreen()->logicalDotsPerInchY()
                           : 96.0;
    // Pixels become points: at 96 dpi a size of 16 gives 12 points. Sizes under 1 and non-finite
    // ones are raised to 1, as QFont needs a size above zero.
    f.setPointSizeF(std::max(1.0, std::isfinite(size) ? size : 1.0) * 72.0 / (dpi > 0 ? dpi : 96.0));
    f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    return f;
}

double OrloKit::fitScale(const QString &text, const QFont &font, double width, double minScale) {
    // Keeps the lower bound within 0.01 and 1, so the clamp at the end has a valid range.
    minScale = std::clamp(std::isfinite(minScale) ? minScale : 1.0, 0.01, 1.0);
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    // Empty text, a width that is not finite and text that already fits all stay at full size.
    if (natural <= 0.0 || !std::isfinite(width) || natural <= width)
        return 1.0;
    if (width <= 0.0)
        return minScale;
    // Text 200 wide in a width of 150 gives 0.75; with a minScale of 0.8 the result is 0.8.
    return std::clamp(width / natural, minScale, 1.0);
}

QVariantMap OrloKit::blurLevels(double radius) {
    const OrloGlassLook::BlurLevels levels = OrloGlassLook::blurLevels(radius);
    // The weights are copied into a list of variants, which QML can read as an array.
    QVariantList weights;
    for (double w : levels.weights) {
        weights.append(w);
    }
    return {{QStringLiteral("first"), levels.first}, {QStringLiteral("weights"), weights}};
}

QVariantMap OrloKit::glassPreset(const QString &name) {
    const auto preset = OrloGlassPreset::find(name);
    return preset ? preset->toVariantMap() : QVariantMap();
}

void OrloKit::lightImpact() {
    OrloHaptics::current().impact(OrloHaptics::Impact::Light);
}

void OrloKit::mediumImpact() {
    OrloHaptics::current().impact(OrloHaptics::Impact::Medium);
}

void OrloKit::softImpact() {
    OrloHaptics::current().impact(OrloHaptics::Impact::Soft);
}

void OrloKit::selectionChanged() {
    OrloHaptics::current().selectionChanged();
}
