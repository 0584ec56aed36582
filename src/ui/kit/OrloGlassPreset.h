#pragma once

#include "ui/kit/OrloGlassLook.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The glass surfaces in use, by name, each with its shape and numbers. Views pick one by name
// (OrloGlassModifier { preset: "statusPill" }) instead of repeating the numbers.
struct OrloGlassPreset {
    QString name;
    OrloGlassLook::Shape shape = OrloGlassLook::Shape::Capsule;
    double cornerRadius = 0; // rounded rectangles; the composer's input gives its own
    double tintOpacity = 0;
    double strokeWidth = 0;
    double shadowRadius = 0;
    double shadowY = 0;
    bool interactive = true;

    bool operator==(const OrloGlassPreset &) const = default;

    // The eleven surfaces, in the order the screens list them.
    static const QList<OrloGlassPreset> &all();
    static std::optional<OrloGlassPreset> find(const QString &name);
    // For QML: shape (by name), cornerRadius, tintOpacity, strokeWidth, shadowRadius, shadowY,
    // interactive; an empty map for an unknown name.
    QVariantMap toVariantMap() const;
};
