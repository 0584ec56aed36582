#pragma once

#include <QString>

#include <optional>

// What the photo picker offers: still images (up to six), one video, or both (up to six items).
enum class OrloPhotoPickerMode { images, video, imagesAndVideos };

namespace OrloPhotoPickerModes {

inline QString name(OrloPhotoPickerMode mode) {
    switch (mode) {
    case OrloPhotoPickerMode::images:
        return QStringLiteral("images");
    case OrloPhotoPickerMode::video:
        return QStringLiteral("video");
    case OrloPhotoPickerMode::imagesAndVideos:
        return QStringLiteral("imagesAndVideos");
    }
    return {};
}

inline std::optional<OrloPhotoPickerMode> fromName(const QString &name) {
    for (OrloPhotoPickerMode m :
         {OrloPhotoPickerMode::images, OrloPhotoPickerMode::video, OrloPhotoPickerMode::imagesAndVideos}) {
        if (OrloPhotoPickerModes::name(m) == name) {
            return m;
        }
    }
    return std::nullopt;
}

// How many items one pick may hold.
inline int selectionLimit(OrloPhotoPickerMode mode) {
    return mode == OrloPhotoPickerMode::video ? 1 : 6;
}

} // namespace OrloPhotoPickerModes
