/*
 * Keeps a fixed table of named glass surfaces, looks them up by name and turns an entry into a map
 * that QML can read by key.
 */
#include "ui/kit/OrloGlassPreset.h"

using Shape = OrloGlassLook::Shape;

const QList<OrloGlassPreset> &OrloGlassPreset::all() {
    // Built on the first call and kept until the program ends, so references to it stay valid. The
    // rows are filled by position and must follow the order of the struct's fields. Circles and
    // capsules carry radius 0 because outline() ignores it for them.
    static const QList<OrloGlassPreset> table{
        // name, shape, corner radius, tint, stroke, shadow radius, shadow y, interactive
        {QStringLiteral("toast"), Shape::Capsule, 0, 0.1, 1, 12, 5, true},
        {QStringLiteral("liveTaskStrip"), Shape::Capsule, 0, 0.08, 1, 10, 4, true},
        {QStringLiteral("headerCircleButton"), Shape::Circle, 0, 0.06, 1, 10, 4, true},
        {QStringLiteral("titleCapsule"), Shape::Capsule, 0, 0.04, 0.9, 8, 3, true},
        {QStringLiteral("connectionChip"), Shape::Capsule, 0, 0.06, 1, 10, 4, true},
        {QStringLiteral("statusPill"), Shape::Capsule, 0, 0.05, 0.9, 6, 2, true},
        {QStringLiteral("composerInput"), Shape::RoundedRectangle, 24, 0.04, 0.85, 16, 6, false},
        {QStringLiteral("attachmentMenuButton"), Shape::Circle, 0, 0.06, 0.9, 12, 4, true},
        {QStringLiteral("replyQuoteBanner"), Shape::RoundedRectangle, 14, 0.08, 1, 8, 3, true},
        {QStringLiteral("stagedAttachmentsStrip"), Shape::RoundedRectangle, 16, 0.08, 1, 10, 4, true},
        {QStringLiteral("voiceListCard"), Shape::RoundedRectangle, 15, 0.07, 1, 8, 3, true},
    };
    return table;
}

std::optional<OrloGlassPreset> OrloGlassPreset::find(const QString &name) {
    for (const OrloGlassPreset &p : all()) {
        // The match is exact and case-sensitive, unlike that of shape names; an unknown name gives
        // an empty optional.
        if (p.name == name)
            return p;
    }
    return std::nullopt;
}

QVariantMap OrloGlassPreset::toVariantMap() const {
    // The shape goes out as text that shapeFromName() reads back to the same value.
    return {{QStringLiteral("shape"), OrloGlassLook::shapeName(shape)},
            {QStringLiteral("cornerRadius"), cornerRadius},
            {QStringLiteral("tintOpacity"), tintOpacity},
            {QStringLiteral("strokeWidth"), strokeWidth},
            {QStringLiteral("shadowRadius"), shadowRadius},
            {QStringLiteral("shadowY"), shadowY},
            {QStringLiteral("interactive"), interactive}};
}
