#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QString>

#include <memory>

#include "store/OrloAppStore.h"
class OrloTimerHandle;

// What the drawer's PC scope bar shows and does: which saved PC is the current scope, the status dots
// and badges, switching (which first resets the drawer's project filter), one-tap removal that toasts
// the message of its own removals only, and adding a PC (clears the pending replace mark, closes the
// drawer and asks for the pairing sheet 0.18 s later).
class OrloDeviceScopeBarState : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(OrloAppStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)
    Q_PROPERTY(int chipCount READ chipCount NOTIFY changed)
    Q_PROPERTY(QString scopeKey READ scopeKey NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(bool showsRemove READ showsRemove NOTIFY changed)
    Q_PROPERTY(bool showsChipBadge READ showsChipBadge NOTIFY changed)
    Q_PROPERTY(QString capsuleName READ capsuleName NOTIFY changed)
    Q_PROPERTY(QString capsuleDot READ capsuleDot NOTIFY changed)
    Q_PROPERTY(bool showsCapsuleBadge READ showsCapsuleBadge NOTIFY changed)
    Q_PROPERTY(QString isolatedText READ isolatedText NOTIFY changed)
    Q_PROPERTY(QString addText READ addText NOTIFY changed)

public:
    // The wait between closing the drawer and asking for the pairing sheet.
    static constexpr double kOpenQrPairDelaySeconds = 0.18;

    // Status dots: "green" (current and linked), "amber" (current, not linked), "muted".
    Q_INVOKABLE static QString dotFor(bool current, bool connected);

    explicit OrloDeviceScopeBarState(QObject *parent = nullptr);
    ~OrloDeviceScopeBarState() override;

    OrloAppStore *store() const { return m_store; }
    void setStore(OrloAppStore *store);
    QString lang() const { return m_lang; }
    void setLang(const QString &lang);

    int chipCount() const;
    QString scopeKey() const;
    bool connected() const;
    bool showsRemove() const { return chipCount() >= 2; }
    bool showsChipBadge() const;
    QString capsuleName() const;
    QString capsuleDot() const;
    bool showsCapsuleBadge() const;
    QString isolatedText() const;
    QString addText() const;

    Q_INVOKABLE bool isActive(const QString &pcId) const;
    Q_INVOKABLE QString chipDot(const QString &pcId) const;

    // Tap on a chip: nothing for the current PC (false); otherwise haptic, projectFilterReset, switch.
    Q_INVOKABLE bool select(const QString &pcId);
    // Tap on a chip's remove button: haptic, then the removal; its message is toasted when not empty.
    Q_INVOKABLE void remove(const QString &pcId);
    // Tap on the add button.
    Q_INVOKABLE void add();

signals:
    void storeChanged();
    void langChanged();
    void changed();
    void projectFilterReset();
    void closeRequested();
    void openQrPairRequested();

private:
    void onRemovalFinished(int ticket, bool ok, const QString &message);

    QPointer<OrloAppStore> m_store;
    QString m_lang = QStringLiteral("en");
    QSet<int> m_ownRemovals;
    std::unique_ptr<OrloTimerHandle> m_pendingQrPair;
};
