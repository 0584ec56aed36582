#pragma once

#include "ui/kit/OrloLiquidChipOption.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

// What a segment or chip bar decides: which option is highlighted (exactly the one whose id is the
// given selectedId; none when no option has it) and what a tap does. The bars never keep a selection
// of their own: a tap on another option plays the selection feedback and reports it through select();
// the caller passes the new id back. Changes of selectedId made while select() runs are the ones the
// highlight slides for (animateChanges); any other change puts it in place at once.
class OrloLiquidSelection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant options READ options WRITE setOptions NOTIFY optionsChanged)
    Q_PROPERTY(QString selectedId READ selectedId WRITE setSelectedId NOTIFY selectedIdChanged)
    Q_PROPERTY(QVariantList items READ items NOTIFY optionsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool animateChanges READ animateChanges NOTIFY animateChangesChanged)

public:
    explicit OrloLiquidSelection(QObject *parent = nullptr);

    QVariant options() const { return m_optionsValue; }
    void setOptions(const QVariant &value);
    QString selectedId() const { return m_selectedId; }
    void setSelectedId(const QString &id);
    // The options as {id, title, icon, hasIcon} objects, in order.
    QVariantList items() const;
    const QList<OrloLiquidChipOption> &optionList() const { return m_options; }
    // Index of the first option whose id equals selectedId; -1 when none does.
    int selectedIndex() const { return m_selectedIndex; }
    static int indexOf(const QList<OrloLiquidChipOption> &options, const QString &id);
    bool animateChanges() const { return m_animateChanges; }

    // A tap on the option with this id: nothing when it is the selected one (false); otherwise the
    // selection feedback, then select(id) (true).
    Q_INVOKABLE bool tap(const QString &id);

signals:
    void select(const QString &id);
    void optionsChanged();
    void selectedIdChanged();
    void selectedIndexChanged();
    void animateChangesChanged();

private:
    void updateIndex();
    void setAnimateChanges(bool v);

    QVariant m_optionsValue;
    QList<OrloLiquidChipOption> m_options;
    QString m_selectedId;
    int m_selectedIndex = -1;
    bool m_animateChanges = false;
};
