#pragma once

#include "records/OrloConversation.h"

#include <QList>
#include <QString>
#include <QStringList>

// The drawer's list computations: from the store's conversation list, the pinned-only switch and the
// chosen project chip to the sections the drawer shows. Each is one linear pass in list order (nothing
// is sorted) and keeps no state, so the drawer re-derives them at every change.
struct OrloDrawerLists {
    // The project filter values besides a workspace name.
    static inline const QString allFilter = QStringLiteral("ALL");
    static inline const QString outsideFilter = QStringLiteral("__OUTSIDE_PROJECT__");

    // One block of the recent section: the conversations of one workspace ("" for those outside any
    // project), in list order.
    struct Group {
        QString workspace;
        QList<OrloConversation> items;
        bool operator==(const Group &) const = default;
    };

    // The workspace trimmed at both ends; empty means no project. Compared exactly (case-sensitive).
    static QString workspaceKey(const OrloConversation &c);
    // The distinct non-empty keys of the whole list, in order of first appearance.
    static QStringList availableWorkspaces(const QList<OrloConversation> &all);
    // Some conversation of the whole list (ids not looked at) has no project.
    static bool hasOutsideProjectConvs(const QList<OrloConversation> &all);
    // The chosen chip when it still means something, else "ALL". Never rewrites the choice, so a
    // workspace that comes back filters again.
    static QString effectiveProjectFilter(const QString &selection, const QStringList &workspaces,
                                          bool hasOutside);
    static QString effectiveProjectFilter(const QString &selection, const QList<OrloConversation> &all);
    // De-duplicated by cid (first wins, empty ids dropped), then the pinned-only switch, then the
    // project filter in force.
    static QList<OrloConversation> filteredConversations(const QList<OrloConversation> &all, bool pinnedOnly,
                                                         const QString &effectiveFilter);
    static QList<OrloConversation> pinnedConversations(const QList<OrloConversation> &filtered);
    static QList<OrloConversation> recentConversations(const QList<OrloConversation> &filtered);
    // Groups in order of first appearance, the outside-project group (workspace "") always last.
    static QList<Group> groupedRecentConversations(const QList<OrloConversation> &recent);
};
