/*
 * A static derivation turns conversations and filters into flat keyed rows, and the model
 * publishes the result. Setters and store signals lead to refresh(), which feeds the store's list
 * to refreshFrom(); that calls derive(), hands the rows to setItems() and emits derivedChanged()
 * when the workspaces, the filter in force or the emptiness moved. Texts of unchanged
 * conversations are carried over from the current rows. Between classBegin() and
 * componentComplete() refresh() does nothing, so QML's initial property values cost one
 * derivation.
 */
#include "ui/kit/OrloDrawerListModel.h"

#include "records/OrloI18n.h"
#include "records/OrloTextSanitizer.h"
#include "store/OrloAppStore.h"
#include "ui/kit/OrloDrawerLists.h"

QString OrloDrawerRow::kindName(Kind kind) {
    switch (kind) {
    case Kind::SectionHeader:
        return QStringLiteral("section");
    case Kind::GroupHeader:
        return QStringLiteral("group");
    case Kind::Conversation:
        return QStringLiteral("conversation");
    case Kind::EmptyState:
        return QStringLiteral("empty");
    }
    return {};
}

namespace {

constexpr double kItemGap = 14;
constexpr double kBlockGap = 8;

using Row = OrloDrawerRow;

// Pairs of a role name and the function that reads it from a row. QML delegates bind to these
// names, so renaming one breaks them.
QList<std::pair<QByteArray, std::function<QVariant(const Row &)>>> rowRoles() {
    return {
        {"kind",
         [](const Row &r) {
             return QVariant(Row::kindName(r.kind));
         }},
        {"rowKey",
         [](const Row &r) {
             return QVariant(r.key);
         }},
        {"title",
         [](const Row &r) {
             return QVariant(r.title);
         }},
        {"symbol",
         [](const Row &r) {
             return QVariant(r.symbol);
         }},
        {"cid",
         [](const Row &r) {
             return QVariant(r.conversation.cid);
         }},
        {"displayTitle",
         [](const Row &r) {
             return QVariant(r.displayTitle);
         }},
        {"previewText",
         [](const Row &r) {
             return QVariant(r.previewText);
         }},
        {"timeText",
         [](const Row &r) {
             return QVariant(r.timeText);
         }},
        {"pinned",
         [](const Row &r) {
             return QVariant(r.conversation.pinned);
         }},
        {"starred",
         [](const Row &r) {
             return QVariant(r.conversation.starred);
         }},
        {"running",
         [](const Row &r) {
             return QVariant(r.conversation.running);
         }},
        {"unread",
         [](const Row &r) {
             return QVariant(r.conversation.unread);
         }},
        {"active",
         [](const Row &r) {
             return QVariant(r.active);
         }},
        {"gapAbove",
         [](const Row &r) {
             return QVariant(r.gapAbove);
         }},
        {"conversation",
         [](const Row &r) {
             return QVariant::fromValue(r.conversation);
         }},
    };
}

Row conversationRow(const OrloConversation &c, const QString &activeCid, const QString &lang, double gap,
                    const OrloDrawerListModel::Reuse *reuse) {
    Row r;
    r.kind = Row::Kind::Conversation;
    // The prefix keeps a cid apart from the fixed keys: a cid of pinned gives c:pinned, while the
    // section header is s:pinned.
    r.key = QStringLiteral("c:") + c.cid;
    r.conversation = c;
    // This and the gap are computed anew even for reused rows, because they depend on more than
    // the conversation: opening another one changes active but not the texts.
    r.active = c.cid == activeCid;
    r.gapAbove = gap;
    if (reuse) {
        const Row *before = reuse->value(r.key);
        // An equal conversation under the same key yields the same texts, given that refreshFrom()
        // offers only rows of the same language and day.
        if (before && before->conversation == c) {
            r.displayTitle = before->displayTitle;
            r.previewText = before->previewText;
            r.timeText = before->timeText;
            return r;
        }
    }
    // Only the test trims: a title of blanks becomes the translated placeholder, any other goes to
    // the sanitizer as it is.
    r.displayTitle = OrloTextSanitizer::cleanForDisplay(
        c.title.trimmed().isEmpty() ? OrloI18n::t(QStringLiteral("New conversation"), lang) : c.title);
    r.previewText = OrloTextSanitizer::cleanForDisplay(c.preview);
    r.timeText = c.updatedAt > 0 ? OrloTextSanitizer::formatTimestamp(c.updatedAt) : QString();
    return r;
}

Row headerRow(Row::Kind kind, const QString &key, const QString &title, const QString &symbol, double gap) {
    Row r;
    r.kind = kind;
    r.key = key;
    r.title = title;
    r.symbol = symbol;
    r.gapAbove = gap;
    return r;
}

} // namespace

OrloDrawerListModel::OrloDrawerListModel(QObject *parent)
    : OrloTypedListModel<OrloDrawerRow>([](const Row &r) { return r.key; }, rowRoles(), parent) {}

OrloDrawerListModel::Derived OrloDrawerListModel::derive(const QList<OrloConversation> &all,
                                                         const QString &activeCid, bool pinnedOnly,
                                                         const QString &selection, const QString &lang,
                                                         const Reuse *reuse) {
    using L = OrloDrawerLists;
    Derived out;
    // Taken from all conversations, not the filtered ones, so turning on pinned-only or choosing a
    // project does not remove the other chips.
    out.workspaces = L::availableWorkspaces(all);
    out.hasOutside = L::hasOutsideProjectConvs(all);
    // The selection itself is kept: if its project loses its last conversation the list falls back
    // to all, and the choice applies again once the project is back.
    out.effectiveFilter = L::effectiveProjectFilter(selection, out.workspaces, out.hasOutside);
    const QStringList &workspaces = out.workspaces;
    const QString &filter = out.effectiveFilter;
    // Also drops empty and repeated cids, which keeps the c: row keys unique.
    const QList<OrloConversation> filtered = L::filteredConversations(all, pinnedOnly, filter);
    const QList<OrloConversation> pinned = L::pinnedConversations(filtered);
    const QList<OrloConversation> recent = L::recentConversations(filtered);
    out.isEmpty = filtered.isEmpty();

    QList<Row> &rows = out.rows;
    // Only a hint; with many group headers the list grows past it.
    rows.reserve(filtered.size() + 4);
    // Evaluated before the append it is an argument of, so the first row gets 0 and later ones 14.
    // One pinned A and one recent B in workspace W give the pinned header 0, A 14, the recent
    // header 14, the header of W 14 and B 8.
    auto gap = [&rows] {
        return rows.isEmpty() ? 0.0 : kItemGap;
    };
    if (!pinned.isEmpty()) {
        rows.append(headerRow(Row::Kind::SectionHeader, QStringLiteral("s:pinned"),
                              OrloI18n::t(QStringLiteral("Pinned"), lang).toUpper(),
                              QStringLiteral("pin.fill"), gap()));
        for (const OrloConversation &c : pinned) {
            rows.append(conversationRow(c, activeCid, lang, gap(), reuse));
        }
    }
    if (!recent.isEmpty()) {
        rows.append(headerRow(Row::Kind::SectionHeader, QStringLiteral("s:recent"),
                              OrloI18n::t(QStringLiteral("Recent"), lang).toUpper(), QStringLiteral("clock"),
                              gap()));
        // Grouping needs the unfiltered view and at least one workspace. With a project chosen
        // there would be a single group, and without workspaces just the outside one, so both
        // cases list the conversations directly.
        if (filter == L::allFilter && !workspaces.isEmpty()) {
            for (const L::Group &g : L::groupedRecentConversations(recent)) {
                const QString name = g.workspace.isEmpty()
                                         ? OrloI18n::t(QStringLiteral("project_filter_outside"), lang)
                                         : g.workspace;
                // "g:" keys keep the outside group apart from a workspace of the same name.
                rows.append(headerRow(Row::Kind::GroupHeader,
                                      g.workspace.isEmpty() ? QStringLiteral("o:")
                                                            : QStringLiteral("g:") + g.workspace,
                                      name, QStringLiteral("folder"), gap()));
                // The group's header already stands above, so the gap is never 0 and the smaller
                // block gap applies.
                for (const OrloConversation &c : g.items) {
                    rows.append(conversationRow(c, activeCid, lang, kBlockGap, reuse));
                }
            }
        } else {
            for (const OrloConversation &c : recent) {
                rows.append(conversationRow(c, activeCid, lang, gap(), reuse));
            }
        }
    }
    if (filtered.isEmpty()) {
        rows.append(headerRow(Row::Kind::EmptyState, QStringLiteral("e:"),
                              OrloI18n::t(pinnedOnly ? QStringLiteral("No pinned conversations yet")
                                                     : QStringLiteral("No conversations yet"),
                                          lang),
                              QStringLiteral("bubble.left.and.bubble.right"), gap()));
    }
    return out;
}

void OrloDrawerListModel::refresh() {
    if (!m_completed) {
        return;
    }
    const QList<OrloConversation> empty;
    // A missing or destroyed store derives from an empty list, which leaves just the empty-state
    // row.
    refreshFrom(m_store ? m_store->conversations() : empty, m_store ? m_store->activeCid() : QString());
}

void OrloDrawerListModel::refreshFrom(const QList<OrloConversation> &all, const QString &activeCid) {
    // The time texts say "today" differently from other days, so rows of another day are made anew.
    const QDate today = QDate::currentDate();
    Reuse reuse;
    // On the first run m_rowsDay is a null date, so nothing is reused. A change of language or a
    // passed midnight also leaves the map empty, and the texts are rebuilt.
    if (m_rowsLang == m_lang && m_rowsDay == today) {
        reuse.reserve(items().size());
        for (const Row &r : items()) {
            if (r.kind == Row::Kind::Conversation) {
                // Pointers into the model's own rows, to be read only until setItems() below
                // replaces them.
                reuse.insert(r.key, &r);
            }
        }
    }
    Derived d = derive(all, activeCid, m_pinnedOnly, m_selection, m_lang, &reuse);
    m_rowsLang = m_lang;
    m_rowsDay = today;
    setItems(d.rows);
    // The four members are updated before the signal, so a slot reads one consistent state. A
    // refresh that only changes rows, such as a new preview, emits nothing here.
    if (d.workspaces != m_workspaces || d.hasOutside != m_hasOutside ||
        d.effectiveFilter != m_effectiveFilter || d.isEmpty != m_isEmpty) {
        m_workspaces = std::move(d.workspaces);
        m_hasOutside = d.hasOutside;
        m_effectiveFilter = std::move(d.effectiveFilter);
        m_isEmpty = d.isEmpty;
        emit derivedChanged();
    }
}

QVariantList OrloDrawerListModel::projectChips() const {
    QVariantList out;
    // The ids are the values setSelectedProjectFilter() expects back, while the titles are for
    // display; only a workspace uses its name for both.
    out.append(
        QVariantMap{{QStringLiteral("id"), OrloDrawerLists::allFilter},
                    {QStringLiteral("title"), OrloI18n::t(QStringLiteral("project_filter_all"), m_lang)},
                    {QStringLiteral("icon"), QString()}});
    for (const QString &w : m_workspaces) {
        out.append(QVariantMap{{QStringLiteral("id"), w},
                               {QStringLiteral("title"), w},
                               {QStringLiteral("icon"), QStringLiteral("folder.fill")}});
    }
    if (m_hasOutside) {
        out.append(QVariantMap{
            {QStringLiteral("id"), OrloDrawerLists::outsideFilter},
            {QStringLiteral("title"), OrloI18n::t(QStringLiteral("project_filter_outside"), m_lang)},
            {QStringLiteral("icon"), QStringLiteral("tray")}});
    }
    return out;
}

void OrloDrawerListModel::setStore(OrloAppStore *store) {
    if (m_store == store) {
        return;
    }
    if (m_store) {
        disconnect(m_store, nullptr, this, nullptr);
    }
    m_store = store;
    if (m_store) {
        connect(m_store, &OrloAppStore::conversationsChanged, this, &OrloDrawerListModel::refresh);
        connect(m_store, &OrloAppStore::activeCidChanged, this, &OrloDrawerListModel::refresh);
    }
    emit storeChanged();
    refresh();
}

void OrloDrawerListModel::setLang(const QString &lang) {
    if (m_lang == lang) {
        return;
    }
    m_lang = lang;
    emit langChanged();
    // refresh() compares workspaces and filters but not titles, so by itself it could stay silent
    // about a language change.
    refresh();
    emit derivedChanged(); // the chip titles are translated
}

void OrloDrawerListModel::setPinnedOnlyFilter(bool on) {
    if (m_pinnedOnly == on) {
        return;
    }
    m_pinnedOnly = on;
    emit pinnedOnlyFilterChanged();
    refresh();
}

void OrloDrawerListModel::setSelectedProjectFilter(const QString &selection) {
    if (m_selection == selection) {
        return;
    }
    m_selection = selection;
    emit selectedProjectFilterChanged();
    refresh();
}

void OrloDrawerListModel::classBegin() {
    // m_completed starts as true so that a model made in C++ derives at once; QML calls this
    // before it sets properties.
    m_completed = false;
}

void OrloDrawerListModel::componentComplete() {
    m_completed = true;
    refresh();
}
