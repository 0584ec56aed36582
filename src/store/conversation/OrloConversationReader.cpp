/*
 * Reads a JSON array in one pass into conversation records, keeping the input order. Small helpers
 * absorb missing or mistyped fields, so a bad field costs its value and not the entry. Some fields
 * have a second key or a caller-supplied fallback, and which one applies depends on the field.
 */
#include "store/conversation/OrloConversationReader.h"

#include "store/conversation/OrloJsonNumber.h"

#include <QJsonObject>

namespace {

QString trimmedText(const QJsonObject &o, QLatin1String key) {
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString().trimmed() : QString();
}

// Only real JSON booleans count; 1 or "true" gives the fallback.
bool flag(const QJsonObject &o, QLatin1String key, bool fallback) {
    const QJsonValue v = o.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

// The first name wins as soon as the key is present, whatever it holds.
QJsonValue presentOr(const QJsonObject &o, QLatin1String first, QLatin1String second) {
    return o.contains(first) ? o.value(first) : o.value(second);
}

} // namespace

QList<OrloConversation> OrloConversationReader::parseConversations(const QJsonArray &items,
                                                                   const QSet<QString> &pinnedSet) {
    QList<OrloConversation> out;
    QSet<QString> taken;
    for (const QJsonValue &item : items) {
        if (!item.isObject()) {
            continue;
        }
        const QJsonObject o = item.toObject();
        OrloConversation c;
        c.cid = trimmedText(o, QLatin1String("cid"));
        // The cid is compared after trimming, so " a " repeats "a" and the first entry wins.
        if (c.cid.isEmpty() || taken.contains(c.cid)) {
            continue;
        }
        taken.insert(c.cid);
        c.title = trimmedText(o, QLatin1String("title"));
        if (c.title.isEmpty()) {
            c.title = c.cid;
        }
        // The pinned set decides only when the entry has no boolean of its own; an explicit false
        // overrides it.
        c.pinned = flag(o, QLatin1String("pinned"), pinnedSet.contains(c.cid));
        // Negative counts become 0. With "unread" null and "unread_count" 5 the result is 0,
        // because the first key is present.
        c.unread = std::max<qint64>(
            0, OrloJsonNumber::intVal(presentOr(o, QLatin1String("unread"), QLatin1String("unread_count"))));
        c.updatedAt =
            OrloJsonNumber::doubleVal(presentOr(o, QLatin1String("updated_at"), QLatin1String("updated_ts")));
        c.preview = trimmedText(o, QLatin1String("preview"));
        // Unlike presentOr, this goes by type: a null workspace falls back to "project", an empty
        // string does not.
        const QJsonValue workspace = o.value(QLatin1String("workspace"));
        c.workspace =
            workspace.isString() ? workspace.toString().trimmed() : trimmedText(o, QLatin1String("project"));
        c.starred = flag(o, QLatin1String("starred"), false);
        c.archived = flag(o, QLatin1String("archived"), false);
        c.running = flag(o, QLatin1String("running"), false);
        c.runState = trimmedText(o, QLatin1String("run_state"));
        c.projectId = trimmedText(o, QLatin1String("project_id"));
        out.append(c);
    }
    return out;
}
