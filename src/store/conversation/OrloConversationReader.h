#pragma once

#include "records/OrloConversation.h"

#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>

// Turns the "conversations" array of the PC's list answer into conversations. Entries without a
// usable "cid", or repeating an earlier one, are left out; never fails. Pure and thread-safe.
class OrloConversationReader {
public:
    static QList<OrloConversation> parseConversations(const QJsonArray &items,
                                                      const QSet<QString> &pinnedSet);
};
