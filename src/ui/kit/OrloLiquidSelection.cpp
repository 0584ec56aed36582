/*
 * Keeps the highlighted index in step with an option list and a selected id that both come from
 * outside. Either setter stores its value and then runs updateIndex(), which signals only when the
 * position really changes. A tap alters no selection itself; it raises the animation flag around
 * the select() signal, so directly connected handlers that set the new id do so while the flag is
 * up.
 */
#include "ui/kit/OrloLiquidSelection.h"

#include "platform/OrloHaptics.h"

#include <QVariantMap>

OrloLiquidSelection::OrloLiquidSelection(QObject *parent) : QObject(parent) {}

void OrloLiquidSelection::setOptions(const QVariant &value) {
    m_optionsValue = value;
    const QList<OrloLiquidChipOption> parsed = OrloLiquidChipOption::listFrom(value);
    if (parsed != m_options) {
        m_options = parsed;
        Q_EMIT optionsChanged();
    }
    // Needed although the id is unchanged, since its option may have moved: with b selected, going
    // from [a, b] to [b] takes the index from 1 to 0.
    updateIndex();
}

void OrloLiquidSelection::setSelectedId(const QString &id) {
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    Q_EMIT selectedIdChanged();
    updateIndex();
}

QVariantList OrloLiquidSelection::items() const {
    QVariantList out;
    for (const OrloLiquidChipOption &o : m_options) {
        out.append(QVariantMap{{QStringLiteral("id"), o.id},
                               {QStringLiteral("title"), o.title},
                               {QStringLiteral("icon"), o.iconOrEmpty()},
                               {QStringLiteral("hasIcon"), o.hasIcon()}});
    }
    return out;
}

int OrloLiquidSelection::indexOf(const QList<OrloLiquidChipOption> &options, const QString &id) {
    for (int i = 0; i < options.size(); ++i) {
        if (options.at(i).id == id)
            return i;
    }
    return -1;
}

void OrloLiquidSelection::updateIndex() {
    const int index = indexOf(m_options, m_selectedId);
    if (index != m_selectedIndex) {
        m_selectedIndex = index;
        Q_EMIT selectedIndexChanged();
    }
}

bool OrloLiquidSelection::tap(const QString &id) {
    if (id == m_selectedId)
        return false;
    OrloHaptics::current().selectionChanged();
    // Slide only from a highlight that is on screen; from none the new one appears in place.
    setAnimateChanges(m_selectedIndex >= 0);
    Q_EMIT select(id);
    setAnimateChanges(false);
    return true;
}

void OrloLiquidSelection::setAnimateChanges(bool v) {
    if (v == m_animateChanges)
        return;
    m_animateChanges = v;
    Q_EMIT animateChangesChanged();
}
