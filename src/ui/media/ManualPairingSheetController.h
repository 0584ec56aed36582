#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class OrloAppStore;

// State and actions of the manual pairing sheet: the typed name, addresses, token and optional key,
// the connection test with its result row, saving and forgetting the pairing, and the status card's
// texts. The view draws these values and forwards taps.
class ManualPairingSheetController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrloAppStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)
    Q_PROPERTY(QString nameInput READ nameInput WRITE setNameInput NOTIFY inputsChanged)
    Q_PROPERTY(QString lanInput READ lanInput WRITE setLanInput NOTIFY inputsChanged)
    Q_PROPERTY(QString extInput READ extInput WRITE setExtInput NOTIFY inputsChanged)
    Q_PROPERTY(QString tokenInput READ tokenInput WRITE setTokenInput NOTIFY inputsChanged)
    Q_PROPERTY(QString keyInput READ keyInput WRITE setKeyInput NOTIFY inputsChanged)
    Q_PROPERTY(bool revealToken READ revealToken WRITE setRevealToken NOTIFY inputsChanged)
    Q_PROPERTY(bool didSeedFields READ didSeedFields NOTIFY inputsChanged)
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY resultChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY resultChanged)
    Q_PROPERTY(bool statusIsSuccess READ statusIsSuccess NOTIFY resultChanged)
    // The status card.
    Q_PROPERTY(QString dotTone READ dotTone NOTIFY cardChanged)
    Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY cardChanged)
    Q_PROPERTY(QString endpointLabel READ endpointLabel NOTIFY cardChanged)
    Q_PROPERTY(QString addressLines READ addressLines NOTIFY cardChanged)
    Q_PROPERTY(bool isPaired READ isPaired NOTIFY cardChanged)

public:
    static constexpr const char *kDefaultPcName = "Ovalin-PC";

    explicit ManualPairingSheetController(QObject *parent = nullptr);
    ~ManualPairingSheetController() override;

    OrloAppStore *store() const { return m_store; }
    void setStore(OrloAppStore *store);
    QString lang() const { return m_lang; }
    void setLang(const QString &lang);

    QString nameInput() const { return m_nameInput; }
    void setNameInput(const QString &v);
    QString lanInput() const { return m_lanInput; }
    void setLanInput(const QString &v);
    QString extInput() const { return m_extInput; }
    void setExtInput(const QString &v);
    QString tokenInput() const { return m_tokenInput; }
    void setTokenInput(const QString &v);
    QString keyInput() const { return m_keyInput; }
    void setKeyInput(const QString &v);
    bool revealToken() const { return m_revealToken; }
    void setRevealToken(bool v);
    bool didSeedFields() const { return m_didSeedFields; }

    bool isTesting() const { return m_isTesting; }
    QString statusMessage() const;
    bool statusIsSuccess() const { return m_statusIsSuccess; }

    // "connected" (green), "paired" (amber) or "none" (muted).
    QString dotTone() const;
    QString cardTitle() const;
    QString endpointLabel() const;
    QString addressLines() const;
    bool isPaired() const;
    // "LAN: <lan>\nTailscale/Ext: <ext, else ts>", "-" for an empty address.
    static QString addressLinesFor(const QString &lan, const QString &ts, const QString &ext);

    // The addresses to test: trimmed, normalised, LAN first, an exact repeat dropped.
    Q_INVOKABLE QStringList normalizedCandidateUrls() const;
    static QStringList candidateUrlsFor(const QString &lanInput, const QString &extInput);

    // The sheet came on screen: fields filled from the settings the first time.
    Q_INVOKABLE void appear();
    // The sheet went away: the replace mark is cleared. Runs once.
    Q_INVOKABLE void disappear();
    // The buttons (each with its haptic).
    Q_INVOKABLE void tapTest();
    Q_INVOKABLE void tapSave();
    Q_INVOKABLE void tapUnpair();
    Q_INVOKABLE void close();

    // The connection test; finishes when the store's test answered.
    QCoro::Task<> runTestPing();
    // Saves and reconnects; false when something stopped it (the result row says what).
    bool saveAndConnect();
    void unpair();

signals:
    void storeChanged();
    void langChanged();
    void inputsChanged();
    void resultChanged();
    void cardChanged();
    void closeRequested();
    // A connection test ended (for tests and views that wait on it).
    void testFinished();

private:
    void setResult(const QString &key, bool success, const QString &url = QString());
    void setIsTesting(bool testing);

    QPointer<OrloAppStore> m_store;
    QList<QMetaObject::Connection> m_storeConnections;
    QString m_lang = QStringLiteral("en");
    QString m_nameInput;
    QString m_lanInput;
    QString m_extInput;
    QString m_tokenInput;
    QString m_keyInput;
    bool m_revealToken = false;
    bool m_didSeedFields = false;
    bool m_isTesting = false;
    QString m_statusKey; // translated on reading
    QString m_statusUrl; // the answering address of a good test
    bool m_statusIsSuccess = false;
    bool m_appeared = false;
    bool m_gone = false;
};
