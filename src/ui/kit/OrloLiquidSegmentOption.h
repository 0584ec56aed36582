#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

// One segment of a segment bar: the id handed to onSelect and the label, shown as given.
struct OrloLiquidSegmentOption {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
public:
    QString id;
    QString title;

    bool operator==(const OrloLiquidSegmentOption &) const = default;

    // Options as QML gives them: a list of {id, title} objects or of these records. Entries without
    // an id text are left out.
    static QList<OrloLiquidSegmentOption> listFrom(const QVariant &value);
};
Q_DECLARE_METATYPE(OrloLiquidSegmentOption)
