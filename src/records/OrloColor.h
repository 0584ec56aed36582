#pragma once

#include <QColor>

// An sRGB colour from 0xRRGGBB (the top byte is ignored) and an opacity.
inline QColor orloColorFromHex(quint32 hex, double alpha = 1.0) {
    return QColor::fromRgbF(float((hex >> 16) & 0xFF) / 255.0f, float((hex >> 8) & 0xFF) / 255.0f,
                            float(hex & 0xFF) / 255.0f, float(alpha));
}
