/*
 * Static helpers pick, split and group conversations and leave their input untouched.
 * workspaceKey() decides for the others which project a conversation belongs to, and an empty key
 * means outside of projects. filteredConversations() expects a filter that
 * effectiveProjectFilter() has already resolved. pinnedConversations() and recentConversations()
 * then divide its result between them without overlap, and the recent part feeds the grouping.
 */
#include "ui/kit/OrloDrawerLists.h"

#include <QHash>
#include <QSet>

QString OrloDrawerLists::workspaceKey(const OrloConversation &c) {
    return c.workspace.trimmed();
}

QStringList OrloDrawerLists::availableWorkspaces(const QList<OrloConversation> &all) {
    QStringList out;
    QSet<QString> seen;
    for (const OrloConversation &c : all) {
        const QString key = workspaceKey(c);
        // The set finds repeats while the list keeps the order of first appearance: B, A, B gives
        // B, A.
        if (key.isEmpty() || seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        out.append(key);
    }
    return out;
}

bool OrloDrawerLists::hasOutsideProjectConvs(const QList<OrloConversation> &all) {
    for (const OrloConversation &c : all) {
        if (workspaceKey(c).isEmpty()) {
            return true;
        }
    }
    return false;
}

QString OrloDrawerLists::effectiveProjectFilter(const QString &selection, const QStringList &workspaces,
                                                bool hasOutside) {
    if (selection == allFilter) {
        return allFilter;
    }
    if (selection == outsideFilter) {
        return hasOutside ? outsideFilter : allFilter;
    }
    // A project that no longer has conversations resolves to all, so a stale choice does not
    // filter everything away.
    return workspaces.contains(selection) ? selection : allFilter;
}

QString OrloDrawerLists::effectiveProjectFilter(const QString &selection,
                                                const QList<OrloConversation> &all) {
    return effectiveProjectFilter(selection, availableWorkspaces(all), hasOutsideProjectConvs(all));
}

QList<OrloConversation> OrloDrawerLists::filteredConversations(const QList<OrloConversation> &all,
                                                               bool pinnedOnly,
                                                               const QString &effectiveFilter) {
    QList<OrloConversation> out;
    out.reserve(all.size());
    QSet<QString> seen;
    seen.reserve(all.size());
    const bool keepAll = effectiveFilter == allFilter;
    const bool outside = effectiveFilter == outsideFilter;
    for (const OrloConversation &c : all) {
        if (c.cid.isEmpty() || seen.contains(c.cid)) {
            continue;
        }
        // Marked as seen before the filters run, so the first copy of a cid decides: if it is
        // unpinned, a later pinned copy does not show under pinned-only either.
        seen.insert(c.cid);
        if (pinnedOnly && !c.pinned) {
            continue;
        }
        if (!keepAll) {
            const QString key = workspaceKey(c);
            // Outside keeps blank workspaces; a project compares trimmed keys, so a workspace
            // stored with spaces around A passes the filter A.
            if (outside ? !key.isEmpty() : key != effectiveFilter) {
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QList<OrloConversation> OrloDrawerLists::pinnedConversations(const QList<OrloConversation> &filtered) {
    QList<OrloConversation> out;
    for (const OrloConversation &c : filtered) {
        if (c.pinned) {
            out.append(c);
        }
    }
    return out;
}

QList<OrloConversation> OrloDrawerLists::recentConversations(const QList<OrloConversation> &filtered) {
    QList<OrloConversation> out;
    out.reserve(filtered.size());
    for (const OrloConversation &c : filtered) {
        if (!c.pinned) {
            out.append(c);
        }
    }
    return out;
}

QList<OrloDrawerLists::Group>
OrloDrawerLists::groupedRecentConversations(const QList<OrloConversation> &recent) {
    // Indexes rather than pointers, since appending to groups may move its elements.
    QHash<QString, int> indexOf; // key -> index in groups
    QList<Group> groups;
    bool anyOutside = false;
    QList<OrloConversation> outsideItems;
    for (const OrloConversation &c : recent) {
        const QString key = workspaceKey(c);
        if (key.isEmpty()) {
            anyOutside = true;
            outsideItems.append(c);
            continue;
        }
        auto it = indexOf.constFind(key);
        if (it == indexOf.constEnd()) {
            it = indexOf.insert(key, int(groups.size()));
            groups.append(Group{key, {}});
        }
        groups[*it].items.append(c);
    }
    // The outside group goes last wherever its conversations stood. Workspaces B, none, A, B give
    // group B with two items, A with one and then outside with one.
    if (anyOutside) {
        groups.append(Group{QString(), outsideItems});
    }
    return groups;
}
