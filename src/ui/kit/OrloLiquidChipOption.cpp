/*
 * Turns the loosely typed option values that QML hands over into typed chip or segment records. A
 * value is first unpacked into separate entries, then each entry is read as a record or as an
 * object; entries that yield nothing are dropped and the rest keep their order. Segment lists take
 * the same path through chips and then shed the icon.
 */
#include "ui/kit/OrloLiquidChipOption.h"

#include "ui/kit/OrloLiquidSegmentOption.h"

#include <QJSValue>
#include <QVariantMap>

namespace {

QVariantList entriesOf(const QVariant &value) {
    QVariant v = value;
    // A JS array arrives wrapped in a QJSValue, so it is unwrapped before the type checks below
    // look at what it holds.
    if (v.metaType() == QMetaType::fromType<QJSValue>())
        v = v.value<QJSValue>().toVariant();
    if (v.metaType() == QMetaType::fromType<QList<OrloLiquidChipOption>>()) {
        QVariantList out;
        for (const auto &o : v.value<QList<OrloLiquidChipOption>>())
            out.append(QVariant::fromValue(o));
        return out;
    }
    if (v.metaType() == QMetaType::fromType<QList<OrloLiquidSegmentOption>>()) {
        QVariantList out;
        for (const auto &o : v.value<QList<OrloLiquidSegmentOption>>())
            out.append(QVariant::fromValue(o));
        return out;
    }
    // A value that cannot convert to a list ends up here as an empty list, which means no options.
    return v.toList();
}

std::optional<OrloLiquidChipOption> chipFrom(const QVariant &entry) {
    if (entry.metaType() == QMetaType::fromType<OrloLiquidChipOption>())
        return entry.value<OrloLiquidChipOption>();
    if (entry.metaType() == QMetaType::fromType<OrloLiquidSegmentOption>()) {
        const auto s = entry.value<OrloLiquidSegmentOption>();
        return OrloLiquidChipOption{s.id, s.title, std::nullopt};
    }
    const QVariantMap map = entry.toMap();
    const QVariant id = map.value(QStringLiteral("id"));
    // The type must match exactly: a numeric id such as 3 drops the entry, while an empty string
    // is kept.
    if (id.typeId() != QMetaType::QString)
        return std::nullopt;
    OrloLiquidChipOption o;
    o.id = id.toString();
    o.title = map.value(QStringLiteral("title")).toString();
    const QVariant icon = map.value(QStringLiteral("icon"));
    if (icon.typeId() == QMetaType::QString)
        o.icon = icon.toString();
    return o;
}

} // namespace

QList<OrloLiquidChipOption> OrloLiquidChipOption::listFrom(const QVariant &value) {
    QList<OrloLiquidChipOption> out;
    for (const QVariant &entry : entriesOf(value)) {
        if (auto o = chipFrom(entry))
            out.append(*o);
    }
    return out;
}

QList<OrloLiquidSegmentOption> OrloLiquidSegmentOption::listFrom(const QVariant &value) {
    QList<OrloLiquidSegmentOption> out;
    for (const OrloLiquidChipOption &c : OrloLiquidChipOption::listFrom(value))
        out.append({c.id, c.title});
    return out;
}
