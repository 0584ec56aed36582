#pragma once

#include "store/OrloListModel.h"
#include "ui/kit/OrloDrawerRow.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>

#include "store/OrloAppStore.h"

// The drawer's list as flat rows (section headers, project group headers, conversations, the empty
// state), re-derived from the store's conversations, the open conversation, the pinned-only switch and
// the chosen project at every change of any of them. Only rows that differ are touched, so a refresh
// keeps the list's scroll position and an unchanged list redraws nothing.
class OrloDrawerListModel : public OrloTypedListModel<OrloDrawerRow>, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(OrloAppStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)
    Q_PROPERTY(
        bool pinnedOnlyFilter READ pinnedOnlyFilter WRITE setPinnedOnlyFilter NOTIFY pinnedOnlyFilterChanged)
    Q_PROPERTY(QString selectedProjectFilter READ selectedProjectFilter WRITE setSelectedProjectFilter NOTIFY
                   selectedProjectFilterChanged)
    // Derived at the same time as the rows.
    Q_PROPERTY(QStringList availableWorkspaces READ availableWorkspaces NOTIFY derivedChanged)
    Q_PROPERTY(bool hasOutsideProjectConvs READ hasOutsideProjectConvs NOTIFY derivedChanged)
    Q_PROPERTY(QString effectiveProjectFilter READ effectiveProjectFilter NOTIFY derivedChanged)
    // The project chips in order ({id, title, icon}): all, one per workspace, outside when some
    // conversation has no project.
    Q_PROPERTY(QVariantList projectChips READ projectChips NOTIFY derivedChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY derivedChanged)

public:
    explicit OrloDrawerListModel(QObject *parent = nullptr);

    OrloAppStore *store() const { return m_store; }
    void setStore(OrloAppStore *store);
    QString lang() const { return m_lang; }
    void setLang(const QString &lang);
    bool pinnedOnlyFilter() const { return m_pinnedOnly; }
    void setPinnedOnlyFilter(bool on);
    QString selectedProjectFilter() const { return m_selection; }
    void setSelectedProjectFilter(const QString &selection);

    QStringList availableWorkspaces() const { return m_workspaces; }
    bool hasOutsideProjectConvs() const { return m_hasOutside; }
    QString effectiveProjectFilter() const { return m_effectiveFilter; }
    QVariantList projectChips() const;
    bool isEmpty() const { return m_isEmpty; }

    // The whole derivation, for the model and for tests.
    struct Derived {
        QList<OrloDrawerRow> rows;
        QStringList workspaces;
        bool hasOutside = false;
        QString effectiveFilter;
        bool isEmpty = true; // no conversation passes the filters
    };
    // Rows of an earlier derivation (same language, same day) whose conversation is unchanged lend
    // their cleaned title, preview and time, which are the costly part.
    using Reuse = QHash<QString, const OrloDrawerRow *>;
    static Derived derive(const QList<OrloConversation> &all, const QString &activeCid, bool pinnedOnly,
                          const QString &selection, const QString &lang, const Reuse *reuse = nullptr);
    static QList<OrloDrawerRow> deriveRows(const QList<OrloConversation> &all, const QString &activeCid,
                                           bool pinnedOnly, const QString &selection, const QString &lang) {
        return derive(all, activeCid, pinnedOnly, selection, lang).rows;
    }

    // Re-derives now (the model does so by itself on every change it is told of).
    void refresh();
    // Re-derives from a given list instead of the store's.
    void refreshFrom(const QList<OrloConversation> &all, const QString &activeCid);

    void classBegin() override;
    void componentComplete() override;

signals:
    void storeChanged();
    void langChanged();
    void pinnedOnlyFilterChanged();
    void selectedProjectFilterChanged();
    void derivedChanged();

private:
    QPointer<OrloAppStore> m_store;
    QString m_lang = QStringLiteral("en");
    bool m_pinnedOnly = false;
    QString m_selection = QStringLiteral("ALL");
    bool m_completed = true;

    QStringList m_workspaces;
    bool m_hasOutside = false;
    QString m_effectiveFilter = QStringLiteral("ALL");
    bool m_isEmpty = true;
    // What the current rows' texts were made for.
    QString m_rowsLang;
    QDate m_rowsDay;
};
