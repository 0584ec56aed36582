#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>

#include <optional>

class OrloAppStore;

// The feedback form's state and actions: the chosen topic, the contact and message drafts, the send
// through the store and the support link. The sheet's view draws these and forwards taps; it closes
// when dismissRequested fires, which happens only after a send that worked.
class OrloFeedbackSheetController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("store/OrloAppStore.h")
    Q_PROPERTY(OrloAppStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)
    // {id, label} for "feature", "bug", "ui" and "other", labels in lang.
    Q_PROPERTY(QVariantList topics READ topics NOTIFY langChanged)
    Q_PROPERTY(QString selectedTopic READ selectedTopic WRITE setSelectedTopic NOTIFY selectedTopicChanged)
    Q_PROPERTY(QString contactText READ contactText WRITE setContactText NOTIFY contactTextChanged)
    Q_PROPERTY(QString messageText READ messageText WRITE setMessageText NOTIFY messageTextChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)
    Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)

public:
    // The program setting that holds the support address, and the address built in.
    static constexpr const char *kSupportAddressKey = "OvalinSupportEmail";
    static QString builtSupportAddress() { return QStringLiteral("support@ovalin.app"); }

    explicit OrloFeedbackSheetController(QObject *parent = nullptr);

    static QVariantList topicsFor(const QString &lang);
    // The setting when it is a non-empty text after trimming, else the built address.
    static QString supportAddress();
    // "mailto:" and the address as the URL's path; nothing when that is no valid address.
    static std::optional<QUrl> supportMailUrl(const QString &address);

    OrloAppStore *store() const { return m_store; }
    void setStore(OrloAppStore *store);
    QString lang() const { return m_lang; }
    void setLang(const QString &lang);
    QVariantList topics() const { return topicsFor(m_lang); }
    QString selectedTopic() const { return m_selectedTopic; }
    void setSelectedTopic(const QString &topic);
    QString contactText() const { return m_contactText; }
    void setContactText(const QString &text);
    QString messageText() const { return m_messageText; }
    void setMessageText(const QString &text);
    bool isSending() const { return m_isSending; }

    // The Send button: refuses a message of fewer than two characters with a toast; otherwise sends
    // the topic, the trimmed contact and the trimmed message and reports the outcome. False when
    // nothing was sent.
    Q_INVOKABLE bool submitFeedback();
    // The support line: a mail to the address, or, where nothing opens it, the address copied and shown.
    Q_INVOKABLE void openSupportLink();

signals:
    void storeChanged();
    void langChanged();
    void selectedTopicChanged();
    void contactTextChanged();
    void messageTextChanged();
    void isSendingChanged();
    // A send worked: the sheet closes.
    void dismissRequested();

private:
    QCoro::Task<> runSend(QString topic, QString contact, QString message);
    void setIsSending(bool value);

    QPointer<OrloAppStore> m_store;
    QString m_lang = QStringLiteral("en");
    QString m_selectedTopic = QStringLiteral("feature");
    QString m_contactText;
    QString m_messageText;
    bool m_isSending = false;
};
