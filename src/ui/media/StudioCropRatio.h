#pragma once

#include <QList>
#include <QString>

#include <optional>

// The crop ratio lock of the studio, in the order of the ratio row.
enum class StudioCropRatio { free, square, fourThree };

namespace StudioCropRatios {

inline QList<StudioCropRatio> allCases() {
    return {StudioCropRatio::free, StudioCropRatio::square, StudioCropRatio::fourThree};
}

inline QString name(StudioCropRatio ratio) {
    switch (ratio) {
    case StudioCropRatio::free:
        return QStringLiteral("free");
    case StudioCropRatio::square:
        return QStringLiteral("square");
    case StudioCropRatio::fourThree:
        return QStringLiteral("fourThree");
    }
    return {};
}

inline std::optional<StudioCropRatio> fromName(const QString &name) {
    for (StudioCropRatio r : allCases()) {
        if (StudioCropRatios::name(r) == name) {
            return r;
        }
    }
    return std::nullopt;
}

inline QString titleKey(StudioCropRatio ratio) {
    switch (ratio) {
    case StudioCropRatio::free:
        return QStringLiteral("crop_ratio_free");
    case StudioCropRatio::square:
        return QStringLiteral("crop_ratio_square");
    case StudioCropRatio::fourThree:
        return QStringLiteral("crop_ratio_4_3");
    }
    return {};
}

// Width over height in pixels of the turned picture; nothing for the free crop.
inline std::optional<double> lockedAspect(StudioCropRatio ratio) {
    switch (ratio) {
    case StudioCropRatio::free:
        return std::nullopt;
    case StudioCropRatio::square:
        return 1.0;
    case StudioCropRatio::fourThree:
        return 1.3333333333333333;
    }
    return std::nullopt;
}

} // namespace StudioCropRatios
