#pragma once

#include "remote/OrloRemoteMonitorInfo.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class OrloAppStore;
class OrloPrefs;
class OrloRemoteSessionController;

// The remote-desktop screen's own state and decisions: which panels are open, which PC mouse
// buttons the on-screen buttons hold down, what the top bar, the connection card and the settings
// sheet show, and what each of their controls does. Owns the session for the screen's whole life.
// The QML screen only draws this and forwards taps. GUI thread only.
class OrloRemoteDesktopModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("remote/OrloRemoteSessionController.h")
    Q_PROPERTY(OrloRemoteSessionController *controller READ controller CONSTANT)
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)
    // The screen's inline texts by their English form, in the screen's language.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY langChanged)

    Q_PROPERTY(bool hudCollapsed READ hudCollapsed WRITE setHudCollapsed NOTIFY hudCollapsedChanged)
    Q_PROPERTY(bool showShortcuts READ showShortcuts WRITE setShowShortcuts NOTIFY showShortcutsChanged)
    Q_PROPERTY(bool showKeyboard READ showKeyboard WRITE setShowKeyboard NOTIFY showKeyboardChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
    Q_PROPERTY(bool isLeftHoldLocked READ isLeftHoldLocked NOTIFY heldChanged)
    Q_PROPERTY(bool isLeftButtonHeld READ isLeftButtonHeld NOTIFY heldChanged)
    Q_PROPERTY(bool isRightButtonHeld READ isRightButtonHeld NOTIFY heldChanged)
    Q_PROPERTY(bool isExternalButtonHeld READ isExternalButtonHeld NOTIFY heldChanged)
    Q_PROPERTY(QVariantList shortcutItems READ shortcutItems CONSTANT)

    // Derived from the session and the flags above; all change together.
    Q_PROPERTY(bool showRibbon READ showRibbon NOTIFY viewChanged)
    Q_PROPERTY(bool showMouseBar READ showMouseBar NOTIFY viewChanged)
    Q_PROPERTY(bool showCursorMarker READ showCursorMarker NOTIFY viewChanged)
    Q_PROPERTY(bool showOverlay READ showOverlay NOTIFY viewChanged)
    Q_PROPERTY(QString statusPillText READ statusPillText NOTIFY viewChanged)
    // Texts as wide as any the status pill shows for a while: the pill takes the room of the widest of
    // them, so the buttons after it keep their places as the figures change.
    Q_PROPERTY(QStringList statusPillReserve READ statusPillReserve NOTIFY viewChanged)
    Q_PROPERTY(QString collapsedPillText READ collapsedPillText NOTIFY viewChanged)
    Q_PROPERTY(bool showMonitorButton READ showMonitorButton NOTIFY viewChanged)
    Q_PROPERTY(QString monitorButtonLabel READ monitorButtonLabel NOTIFY viewChanged)
    Q_PROPERTY(bool showZoomResetButton READ showZoomResetButton NOTIFY viewChanged)
    Q_PROPERTY(QString overlayContent READ overlayContent NOTIFY viewChanged) // "connecting", "error", ""
    Q_PROPERTY(QString overlayText READ overlayText NOTIFY viewChanged)
    Q_PROPERTY(QVariantList presetChips READ presetChips NOTIFY viewChanged)
    Q_PROPERTY(QVariantList fpsChips READ fpsChips NOTIFY viewChanged)
    Q_PROPERTY(QVariantList bitrateChips READ bitrateChips NOTIFY viewChanged)
    Q_PROPERTY(QVariantList codecChips READ codecChips NOTIFY viewChanged)
    Q_PROPERTY(bool showMonitorSection READ showMonitorSection NOTIFY viewChanged)
    Q_PROPERTY(QVariantList monitorRows READ monitorRows NOTIFY viewChanged)

public:
    static constexpr double kZoomResetThreshold = 1.05;

    explicit OrloRemoteDesktopModel(QObject *parent = nullptr);
    // With a session made elsewhere (tests); the model takes it over.
    explicit OrloRemoteDesktopModel(OrloRemoteSessionController *controller, QObject *parent = nullptr);
    ~OrloRemoteDesktopModel() override;

    OrloRemoteSessionController *controller() const { return m_controller; }
    QString lang() const { return m_lang; }
    void setLang(const QString &lang);

    bool hudCollapsed() const { return m_hudCollapsed; }
    bool showShortcuts() const { return m_showShortcuts; }
    bool showKeyboard() const { return m_showKeyboard; }
    bool showSettings() const { return m_showSettings; }
    void setHudCollapsed(bool v);
    void setShowShortcuts(bool v);
    // Showing the keyboard releases every held button first.
    void setShowKeyboard(bool v);
    void setShowSettings(bool v);

    bool isLeftHoldLocked() const { return m_leftLocked; }
    bool isLeftButtonHeld() const { return m_leftHeld; }
    bool isRightButtonHeld() const { return m_rightHeld; }
    bool isExternalButtonHeld() const { return m_leftHeld || m_rightHeld || m_leftLocked; }
    static QVariantList shortcutItems();

    bool showRibbon() const;
    bool showMouseBar() const;
    bool showCursorMarker() const;
    bool showOverlay() const;
    QString statusPillText() const;
    QStringList statusPillReserve() const;
    // The connected status with every figure at its widest usual size (a picture of up to 9999 x 9999,
    // up to 999 frames a second, a round trip of up to 9999 ms), or at its own size when it is wider:
    // the same text, digits all "0", for any figures of that size.
    static QString statusReserveFor(int width, int height, int fps, int rttMs);
    QString collapsedPillText() const;
    bool showMonitorButton() const;
    QString monitorButtonLabel() const;
    bool showZoomResetButton() const;
    QString overlayContent() const;
    QString overlayText() const;
    QVariantList presetChips() const;
    QVariantList fpsChips() const;
    QVariantList bitrateChips() const;
    QVariantList codecChips() const;
    bool showMonitorSection() const;
    QVariantList monitorRows() const;

    // The screen's own inline text for an English one ("Phím" for "Keys" when lang is exactly "vi").
    Q_INVOKABLE QString t(const QString &english) const;
    QVariantMap texts() const;

    // ---- life of the screen ----
    // Shown: the display stays awake and the session starts. Repeated calls do nothing.
    Q_INVOKABLE void appeared(OrloAppStore *store);
    // The same with the settings object itself.
    void appearedWithPrefs(OrloPrefs *prefs);
    // Gone: held buttons are released, the display may sleep again, the session ends with a goodbye.
    Q_INVOKABLE void disappeared();
    bool isShown() const { return m_shown; }

    // ---- mouse bar ----
    Q_INVOKABLE void releaseAllHeldButtons();
    Q_INVOKABLE void leftDown();
    Q_INVOKABLE void leftUp();
    Q_INVOKABLE void rightDown();
    Q_INVOKABLE void rightUp();
    Q_INVOKABLE void dragLockTapped();

    // ---- ribbon and top bar ----
    Q_INVOKABLE void toggleKeyboard();
    Q_INVOKABLE void sendShortcut(const QString &combo);
    Q_INVOKABLE void toggleTrackpad();
    Q_INVOKABLE void nextMonitor();
    // The bar's close button: releases, says goodbye, then asks to be dismissed.
    Q_INVOKABLE void closeFromBar();
    // The card's buttons.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void closeFromCard();

    // ---- settings sheet ----
    Q_INVOKABLE void chooseMonitorFromSheet(int index);
    Q_INVOKABLE void refreshKeyframeFromSheet();

    // Where the trackpad cursor marker sits in a display of size W x H.
    Q_INVOKABLE QPointF cursorMarkerPosition(double width, double height) const;
    static QPointF cursorMarkerPoint(QSizeF display, QSizeF stream, double zoom, QSizeF pan, QPointF cursor);
    // The display after the active one: the entry whose index is active (by position when none is),
    // then the next in the list, wrapping. Nothing for an empty list or a position outside it.
    static std::optional<int> nextMonitorIndex(const QList<OrloRemoteMonitorInfo> &monitors, int active);

signals:
    void langChanged();
    void hudCollapsedChanged();
    void showShortcutsChanged();
    void showKeyboardChanged();
    void showSettingsChanged();
    void heldChanged();
    void viewChanged();
    // The screen wants to be closed (the chat screen's onDismiss).
    void dismissRequested();

private:
    void wire();
    void mouseAtCursor(const char *type, const char *button);

    QPointer<OrloRemoteSessionController> m_controller;
    QString m_lang = QStringLiteral("en");
    bool m_hudCollapsed = false;
    bool m_showShortcuts = false;
    bool m_showKeyboard = false;
    bool m_showSettings = false;
    bool m_leftLocked = false;
    bool m_leftHeld = false;
    bool m_rightHeld = false;
    bool m_shown = false;
};
