#pragma once

#include "platform/OrloFilePickerPlan.h"

#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantMap>

class QWindow;

// One picker of the user's files through the desktop's own file chooser: the freedesktop file-chooser
// portal on the session bus, opened as the picker's plan says (start folder, filters, one file or
// several). With the "save" purpose it asks where a copy is saved, offering suggestedName, and answers
// with that one place. Where the desktop has no portal, fallbackNeeded() asks the view to open its own
// panel with the same plan instead.
class OrloFileChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString purpose READ purpose WRITE setPurpose NOTIFY planChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY planChanged)
    Q_PROPERTY(QString suggestedName READ suggestedName WRITE setSuggestedName NOTIFY suggestedNameChanged)
    Q_PROPERTY(QUrl startFolder READ startFolder NOTIFY planChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters NOTIFY planChanged)
    Q_PROPERTY(bool multiple READ multiple NOTIFY planChanged)
    Q_PROPERTY(int maxCount READ maxCount NOTIFY planChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

public:
    static constexpr const char *kPortalService = "org.freedesktop.portal.Desktop";

    explicit OrloFileChooser(QObject *parent = nullptr);
    ~OrloFileChooser() override;

    // The bus name that answers as the portal. Empty: never ask the portal (the tests' views).
    static void setPortalService(const QString &service);
    static QString portalService();

    QString purpose() const { return OrloFilePickerPlan::purposeName(m_purpose); }
    void setPurpose(const QString &name);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool saving() const { return m_purpose == OrloFilePickerPurpose::save; }
    QString suggestedName() const { return m_suggestedName; }
    void setSuggestedName(const QString &name);
    const OrloFilePickerPlan &plan() const { return m_plan; }
    QUrl startFolder() const;
    QStringList nameFilters() const { return m_plan.nameFilters; }
    bool multiple() const { return m_plan.multiple(); }
    int maxCount() const { return m_plan.maxCount; }
    bool isOpen() const { return !m_handle.isEmpty(); }

    // Opens the chooser over the given window; does nothing while one is open.
    Q_INVOKABLE void open(QWindow *parent = nullptr);
    // Takes an open chooser away; nothing is picked.
    Q_INVOKABLE void close();

signals:
    void planChanged();
    void titleChanged();
    void suggestedNameChanged();
    void isOpenChanged();
    // The picked files, in the chooser's order, at most maxCount of them; saving, the one place chosen.
    void accepted(const QList<QUrl> &urls);
    // Cancelled, or the chooser ended without files.
    void rejected();
    // No portal answers on this desktop: the view opens its own dialog with the plan.
    void fallbackNeeded();

private Q_SLOTS:
    void portalResponse(uint response, const QVariantMap &results, const QDBusMessage &message);

private:
    void ask(const QDBusMessage &call, const QString &expected);
    void giveUpOnPortal();
    void listen(const QString &handle);
    void stopListening();
    void finish(const QList<QUrl> &urls);

    OrloFilePickerPurpose m_purpose = OrloFilePickerPurpose::file;
    OrloFilePickerPlan m_plan;
    QString m_title;
    QString m_suggestedName;
    QString m_handle;         // the request being answered; empty while closed
    QString m_portalOwner;    // the portal's unique bus name while a request is open
    QStringList m_listenedTo; // request paths whose answer is awaited
};
