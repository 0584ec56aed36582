#pragma once

#include "records/OrloConnectionKind.h"
#include "records/OrloPalette.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include "store/OrloAppStore.h"
#include "ui/kit/OrloStoreViewController.h"
struct OrloConversation;

// Decisions of the header bar: the activity badge, the title line, the connection chip and its
// menu, the remote-desktop button and the status pill, all read from the store as it is now; and
// what each tap does (its haptic, a reconnect, or which of the view's actions to emit).
class OrloHeaderBarController : public OrloStoreViewController {
    Q_OBJECT
    QML_ELEMENT

    // What the wordmark shows.
    Q_PROPERTY(bool connected READ connected NOTIFY derivedChanged)
    Q_PROPERTY(QString serverState READ serverState NOTIFY derivedChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY derivedChanged)
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY derivedChanged)
    Q_PROPERTY(bool badgeVisible READ badgeVisible NOTIFY derivedChanged)
    Q_PROPERTY(QColor badgeColor READ badgeColor NOTIFY derivedChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY derivedChanged)
    Q_PROPERTY(bool remoteButtonVisible READ remoteButtonVisible NOTIFY derivedChanged)
    Q_PROPERTY(QColor chipDotColor READ chipDotColor NOTIFY derivedChanged)
    Q_PROPERTY(QString chipSymbol READ chipSymbol NOTIFY derivedChanged)
    Q_PROPERTY(QString chipWord READ chipWord NOTIFY derivedChanged)
    Q_PROPERTY(QVariantList menuItems READ menuItems NOTIFY menuItemsChanged)
    Q_PROPERTY(bool statusPillVisible READ statusPillVisible NOTIFY derivedChanged)
    Q_PROPERTY(QString statusPillText READ statusPillText NOTIFY derivedChanged)
    Q_PROPERTY(QString remoteDesktopLabel READ remoteDesktopLabel NOTIFY langChanged)
    Q_PROPERTY(QString drawerLabel READ drawerLabel NOTIFY langChanged)

public:
    enum class Badge { None, Busy, Unread };
    // The chip for a link state: the palette colour of its dot (by name), its symbol and the
    // translation key of its word ("" for none).
    struct Chip {
        QString dotColor;
        QString symbol;
        QString wordKey;
        bool operator==(const Chip &) const = default;
    };

    explicit OrloHeaderBarController(QObject *parent = nullptr);

    // ---- Rules ----
    static Badge badgeFor(bool serverBusy, const QList<OrloConversation> &conversations);
    // pairingLocked: no pairing could be read because the keyring is locked. The pairing is then
    // unknown, not absent, so the bar shows the lock rather than an invitation to pair.
    static Chip chipFor(bool connected, OrloConnectionKind kind, bool paired, bool pairingLocked = false);
    // The menu's actions in order: "remoteDesktop" and "reconnect" while paired, then "scanQr" and
    // "manualPair"; while the pairing is locked only "unlockKeyring".
    static QStringList menuActionsFor(bool paired, bool pairingLocked = false);
    // What the title capsule does: "openDrawer" when connected, "reconnect" when paired,
    // "unlockKeyring" while the pairing is locked, else "openQrPair".
    static QString titleActionFor(bool connected, bool paired, bool pairingLocked = false);
    // The title line: the cleaned title, or "" when the title is blank.
    static QString titleTextFor(const QString &activeTitle);
    static bool statusPillVisibleFor(const QString &statusText, bool connected);
    // The one inline bilingual text of the bar.
    static QString remoteDesktopLabelFor(const QString &lang);
    // A palette colour by its name ("" for none).
    static QColor paletteColor(const OrloPalette &palette, const QString &name);

    // ---- Fields ----

    // ---- Derived ----
    bool connected() const;
    bool paired() const;
    // Not paired as far as can be told, because the keyring holding the pairing is locked.
    bool pairingLocked() const;
    QString serverState() const;
    bool isRecording() const;
    bool isSpeaking() const;
    Badge badge() const;
    bool badgeVisible() const { return badge() != Badge::None; }
    QColor badgeColor() const;
    QString titleText() const;
    bool remoteButtonVisible() const { return paired() && connected(); }
    Chip chip() const;
    QColor chipDotColor() const { return paletteColor(m_palette, chip().dotColor); }
    QString chipSymbol() const { return chip().symbol; }
    QString chipWord() const;
    // {"text", "symbol", "action"} for each item of menuActionsFor(paired()).
    QVariantList menuItems() const { return m_menuItems; }
    static QVariantList menuItemsFor(bool paired, const QString &lang, bool pairingLocked = false);
    bool statusPillVisible() const;
    QString statusPillText() const;
    QString remoteDesktopLabel() const { return remoteDesktopLabelFor(m_lang); }
    QString drawerLabel() const;

    // ---- Taps ----
    // Each gives its haptic and answers the view's action to emit ("" when the store handled it).
    Q_INVOKABLE QString drawerTapped();
    Q_INVOKABLE QString titleTapped();
    Q_INVOKABLE QString remoteDesktopTapped();
    Q_INVOKABLE QString menuItemChosen(const QString &action);

signals:
    // Only when the items really change (pairing or language), so an open menu is not rebuilt.
    void menuItemsChanged();

protected:
    void followStore(OrloSignalWatch &watch, OrloAppStore &store) override;

private:
    void refreshMenuItems();
    void requestUnlock();

    QVariantList m_menuItems;
};
