#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// One chip of a chip bar: the id handed to onSelect, the label shown as given and an optional symbol
// name drawn before it (none when absent or empty).
struct OrloLiquidChipOption {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString icon READ iconOrEmpty)
    Q_PROPERTY(bool hasIcon READ hasIcon)
public:
    QString id;
    QString title;
    std::optional<QString> icon;

    QString iconOrEmpty() const { return icon.value_or(QString()); }
    bool hasIcon() const { return icon.has_value() && !icon->isEmpty(); }

    bool operator==(const OrloLiquidChipOption &) const = default;

    // Options as QML gives them: a list of {id, title, icon} objects or of these records (segment
    // options count as chips without a symbol). Entries without an id text are left out.
    static QList<OrloLiquidChipOption> listFrom(const QVariant &value);
};
Q_DECLARE_METATYPE(OrloLiquidChipOption)
