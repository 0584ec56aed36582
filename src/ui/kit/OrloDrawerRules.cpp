/*
 * Computes the drawer's numbers, menus and wording as pure functions of their arguments, so the
 * same input gives the same answer at any time and in any order. A menu goes from rowMenu()
 * through menuItem() to text(), which finds both language versions in one table and lets pick()
 * choose. The delete message goes to pick() directly, as it is built around a title. The only
 * state is that table, built at first use and constant afterwards.
 */
#include "ui/kit/OrloDrawerRules.h"

#include <QHash>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

// The code must be exactly "vi": "VI" or "vi-VN" gets the English text. The bytes are read as
// UTF-8 because the Vietnamese literals are not ASCII.
QString pick(const QString &lang, const char *en, const char *vi) {
    return QString::fromUtf8(lang == QLatin1String("vi") ? vi : en);
}

// Points at string literals, which live as long as the program, so copies need no ownership.
struct Twin {
    const char *en;
    const char *vi;
};

const QHash<QString, Twin> &texts() {
    static const QHash<QString, Twin> table{
        {QStringLiteral("renameTitle"), {"Rename Session", "Đổi tên phiên"}},
        {QStringLiteral("renamePrompt"),
         {"Enter a new title for this conversation", "Nhập tên mới cho phiên trò chuyện"}},
        {QStringLiteral("renamePlaceholder"), {"Session title...", "Tên phiên..."}},
        {QStringLiteral("cancel"), {"Cancel", "Hủy"}},
        {QStringLiteral("save"), {"Save", "Lưu"}},
        {QStringLiteral("deleteTitle"), {"Delete Permanently?", "Xóa phiên vĩnh viễn?"}},
        {QStringLiteral("delete"), {"Delete", "Xóa"}},
        {QStringLiteral("menuRename"), {"Rename", "Đổi tên phiên"}},
        {QStringLiteral("menuPin"), {"Pin", "Ghim phiên"}},
        {QStringLiteral("menuUnpin"), {"Unpin", "Bỏ ghim"}},
        {QStringLiteral("menuStar"), {"Star", "Gắn sao"}},
        {QStringLiteral("menuUnstar"), {"Unstar", "Bỏ gắn sao"}},
        {QStringLiteral("menuArchive"), {"Archive", "Lưu trữ"}},
        {QStringLiteral("menuDelete"), {"Delete", "Xóa vĩnh viễn"}},
    };
    return table;
}

QVariantMap menuItem(const QString &action, const QString &textId, const QString &symbol, const QString &lang,
                     bool destructive = false) {
    return {{QStringLiteral("action"), action},
            {QStringLiteral("text"), OrloDrawerRules::text(textId, lang)},
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("destructive"), destructive}};
}

} // namespace

double OrloDrawerRules::drawerWidth(double containerWidth) {
    // A width of 360 gives 306; 300 gives 255, raised to 260; 420 gives 357, cut to 344 below. A
    // container under 260 gets a panel wider than itself.
    const double w = containerWidth > 0 ? std::max(260.0, 0.85 * containerWidth) : 331.5;
    return std::min(w, 344.0);
}

bool OrloDrawerRules::dragMovesPanel(double tw, double th) {
    // Both comparisons are strict. With tw -40, a th of 20 gives 32 and the panel moves; a th of
    // 30 gives 48 and it stays.
    return tw < -14 && 1.6 * std::abs(th) < std::abs(tw);
}

bool OrloDrawerRules::dragReleaseCloses(double tw, double th) {
    // The slope allowed is looser than while dragging: tw -100 with th 70 gives 98 and closes,
    // though dragMovesPanel() refuses the same point (112).
    return tw < -90 && 1.4 * std::abs(th) < std::abs(tw);
}

bool OrloDrawerRules::canDelete(const QString &cid) {
    return cid != QLatin1String("default") && cid != QLatin1String("new");
}

QVariantList OrloDrawerRules::rowMenu(const QString &cid, bool pinned, bool starred, const QString &lang) {
    QVariantList items{
        menuItem(QStringLiteral("rename"), QStringLiteral("menuRename"), QStringLiteral("pencil"), lang),
        menuItem(QStringLiteral("pin"), pinned ? QStringLiteral("menuUnpin") : QStringLiteral("menuPin"),
                 pinned ? QStringLiteral("pin.slash") : QStringLiteral("pin"), lang),
        menuItem(QStringLiteral("star"), starred ? QStringLiteral("menuUnstar") : QStringLiteral("menuStar"),
                 starred ? QStringLiteral("star.slash") : QStringLiteral("star"), lang),
        menuItem(QStringLiteral("archive"), QStringLiteral("menuArchive"), QStringLiteral("archivebox"),
                 lang),
    };
    // Appended last, so the other four items keep their places whether or not it is offered.
    if (canDelete(cid)) {
        items.append(menuItem(QStringLiteral("delete"), QStringLiteral("menuDelete"), QStringLiteral("trash"),
                              lang, true));
    }
    return items;
}

QString OrloDrawerRules::text(const QString &id, const QString &lang) {
    const auto it = texts().constFind(id);
    return it == texts().constEnd() ? id : pick(lang, it->en, it->vi);
}

QString OrloDrawerRules::deleteMessage(const QString &title, const QString &lang) {
    // The title is joined in rather than put into a placeholder, so a title containing "%1" comes
    // out unchanged. The spaces around it belong to the pieces.
    return pick(lang, "Session ", "Phiên ") + QLatin1Char('"') + title + QLatin1Char('"') +
           pick(lang, " will be permanently deleted from Antigravity and cannot be undone.",
                " sẽ bị xóa vĩnh viễn khỏi Antigravity và không thể khôi phục.");
}
