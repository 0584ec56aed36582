#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

// The drawer shell's rules: its width, the drag-to-close thresholds, the row menu, the rename commit
// and the dialog texts. The shell's texts are inline English with a Vietnamese twin for "vi" (any
// other code gets the English one), not translation keys.
class OrloDrawerRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The gesture starts after this much movement.
    static constexpr double kDragStartDistance = 24;

    explicit OrloDrawerRules(QObject *parent = nullptr) : QObject(parent) {}

    // From the width the drawer layer is given: 0.85 of it, at least 260, at most 344; 331.5 before
    // layout (width 0 or less).
    Q_INVOKABLE static double drawerWidth(double containerWidth);
    // A drag change moves the panel to tw when it goes far enough left and mostly sideways.
    Q_INVOKABLE static bool dragMovesPanel(double tw, double th);
    // A release closes the drawer after a long, mostly sideways leftward drag.
    Q_INVOKABLE static bool dragReleaseCloses(double tw, double th);
    Q_INVOKABLE static double dragStartDistance() { return kDragStartDistance; }

    // The row menu's items in order, each {action, text, symbol, destructive}; actions are "rename",
    // "pin", "star", "archive", "delete". Delete is offered unless the id is "default" or "new".
    Q_INVOKABLE static QVariantList rowMenu(const QString &cid, bool pinned, bool starred,
                                            const QString &lang);
    Q_INVOKABLE static bool canDelete(const QString &cid);

    // The rename dialog sends the draft trimmed, and only when that is not empty.
    Q_INVOKABLE static QString renameCommitTitle(const QString &draft) { return draft.trimmed(); }
    Q_INVOKABLE static bool canSaveRename(const QString &draft) { return !draft.trimmed().isEmpty(); }

    // One of the shell's texts by id: "renameTitle", "renamePrompt", "renamePlaceholder", "cancel",
    // "save", "deleteTitle", "delete"; the id itself when unknown.
    Q_INVOKABLE static QString text(const QString &id, const QString &lang);
    // The delete confirmation's message, quoting the title as stored.
    Q_INVOKABLE static QString deleteMessage(const QString &title, const QString &lang);
};
