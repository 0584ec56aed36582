/*
 * Holds one conversation as a copyable value whose fields Qt's meta-object system can also read
 * and write by name.
 */
#pragma once

#include <QObject>
#include <QString>

// One conversation of the PC. Identity: cid.
struct OrloConversation {
    // Q_GADGET ends in a private section, so the fields need the public: below to stay reachable.
    Q_GADGET
    Q_PROPERTY(QString cid MEMBER cid)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool pinned MEMBER pinned)
    Q_PROPERTY(qint64 unread MEMBER unread)
    Q_PROPERTY(double updatedAt MEMBER updatedAt)
    Q_PROPERTY(QString preview MEMBER preview)
    Q_PROPERTY(QString workspace MEMBER workspace)
    Q_PROPERTY(bool starred MEMBER starred)
    Q_PROPERTY(bool archived MEMBER archived)
    Q_PROPERTY(bool running MEMBER running)
    Q_PROPERTY(QString runState MEMBER runState)
    Q_PROPERTY(QString projectId MEMBER projectId)
public:
    QString cid;
    QString title;
    bool pinned = false;
    qint64 unread = 0;
    double updatedAt = 0;
    QString preview;
    QString workspace;
    bool starred = false;
    bool archived = false;
    bool running = false;
    QString runState;
    QString projectId;

    // Compares every field, not just cid: the same conversation with unread 1 and 2 is unequal.
    bool operator==(const OrloConversation &) const = default;
};
