#pragma once

#include "records/OrloConversation.h"

#include <QString>

// One flat row of the drawer's list: a section header, a project group header, a conversation or the
// empty state. Identity: key.
struct OrloDrawerRow {
    enum class Kind { SectionHeader, GroupHeader, Conversation, EmptyState };

    Kind kind = Kind::Conversation;
    QString key;
    // Headers and the empty state: the shown text (section titles already upper-cased) and symbol name.
    QString title;
    QString symbol;
    // Conversations: the record, its shown title, preview and time, and whether it is the open one.
    OrloConversation conversation;
    QString displayTitle;
    QString previewText;
    QString timeText;
    bool active = false;
    // Space above the row: 14 between items of the list, 8 inside a project block, 0 for the first.
    double gapAbove = 0;

    bool operator==(const OrloDrawerRow &) const = default;

    static QString kindName(Kind kind);
};
