#pragma once

#include "records/OrloFileAttachment.h"
#include "store/OrloAppStore.h"
#include "ui/chat/OrloActiveSheet.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <memory>
#include <optional>

class OrloFileCopyTask;
class OrloTimerHandle;
class OrloTimerSource;

// The chat screen's transient state and decisions: text being typed, drawer, sheet, remote-desktop
// cover, file importer, the feed's scroll bookkeeping and the copy flash. The QML screen draws it and
// forwards gestures; everything that decides lives here so it can be tested without a scene.
class ContentViewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrloAppStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString draftText READ draftText WRITE setDraftText NOTIFY draftTextChanged)
    Q_PROPERTY(bool isDrawerOpen READ isDrawerOpen WRITE setIsDrawerOpen NOTIFY isDrawerOpenChanged)
    Q_PROPERTY(bool hasActiveSheet READ hasActiveSheet NOTIFY activeSheetChanged)
    Q_PROPERTY(OrloActiveSheet activeSheet READ activeSheetValue NOTIFY activeSheetChanged)
    Q_PROPERTY(QString activeSheetId READ activeSheetId NOTIFY activeSheetChanged)
    Q_PROPERTY(bool showRemoteDesktop READ showRemoteDesktop WRITE setShowRemoteDesktop NOTIFY
                   showRemoteDesktopChanged)
    Q_PROPERTY(
        bool showFileImporter READ showFileImporter WRITE setShowFileImporter NOTIFY showFileImporterChanged)
    Q_PROPERTY(QVariant copiedMessageId READ copiedMessageIdValue NOTIFY copiedMessageIdChanged)
    Q_PROPERTY(bool livePulseOn READ livePulseOn WRITE setLivePulseOn NOTIFY livePulseOnChanged)
    Q_PROPERTY(bool isUserNearBottom READ isUserNearBottom NOTIFY isUserNearBottomChanged)
    Q_PROPERTY(
        bool hasUnreadWhileScrolledUp READ hasUnreadWhileScrolledUp NOTIFY hasUnreadWhileScrolledUpChanged)
    Q_PROPERTY(int scrollToBottomToken READ scrollToBottomToken NOTIFY scrollToBottomTokenChanged)
    Q_PROPERTY(int lastObservedMsgCount READ lastObservedMsgCount NOTIFY feedCountersChanged)
    Q_PROPERTY(int lastObservedTailLength READ lastObservedTailLength NOTIFY feedCountersChanged)
    Q_PROPERTY(bool isHoldingEnd READ isHoldingEnd NOTIFY isHoldingEndChanged)
    // A popup of the window (a menu, a dialog) is open; the screen reports it.
    Q_PROPERTY(bool popupOpen READ popupOpen WRITE setPopupOpen NOTIFY popupOpenChanged)
    Q_PROPERTY(InputLayer inputLayer READ inputLayer NOTIFY inputLayerChanged)
    // A copy made by the share sheet ("Save a copy", or "Open" handing a copy in Downloads) is running.
    Q_PROPERTY(bool fileCopyActive READ fileCopyActive NOTIFY fileCopyChanged)
    // 0 to 1, or -1 while its size is unknown.
    Q_PROPERTY(double fileCopyProgress READ fileCopyProgress NOTIFY fileCopyChanged)
    Q_PROPERTY(QString fileCopyLabel READ fileCopyLabel NOTIFY fileCopyChanged)

public:
    // The screen's layers from back to front. Only the topmost one that is up takes pointer input:
    // every layer under it is inert, so nothing that starts on an overlay reaches a gesture below it.
    enum InputLayer { ChatLayer = 0, DrawerLayer, SheetLayer, CoverLayer, PopupLayer };
    Q_ENUM(InputLayer)

    static constexpr double kEdgeStripWidth = 22.0;
    static constexpr double kEdgeSwipeMinDx = 54.0;
    static constexpr double kEdgeSwipeRatio = 1.35;
    static constexpr double kNearBottomThreshold = 90.0;
    static constexpr double kFollowScrollDebounce = 0.055;
    static constexpr double kFollowScrollDuration = 0.16;
    static constexpr double kScrollToLatestDuration = 0.22;
    static constexpr double kCopyFlashSeconds = 1.6;
    // Clear room below the feed's last row (and below the hero) while the composer is at rest.
    static constexpr double kFeedBottomInset = 104.0;
    // What the composer at rest leaves between the last row and itself; kept as it grows.
    static constexpr double kFeedChromeClearance = 40.0;
    // Clear room above the feed's first row: the spacer, then the usual spacing between rows.
    static constexpr double kFeedTopSpacer = 76.0;
    static constexpr double kFeedRowSpacing = 10.0;
    // Jumps back to the end in a row that do not land before the feed stops holding its end.
    static constexpr int kMaxEndJumps = 24;
    // How far below the view a held end may lie and still count as in place: no more than the error of
    // the arithmetic. A rest a fraction of a pixel off (the list rounds a position it corrects to whole
    // pixels while rows lay out) draws every row's text at that fraction, blurred or shifted against
    // the same rows at the end.
    static constexpr double kHeldEndTolerance = 0.01;
    // A resting end this close to the bottom is the end, put exactly in place.
    static constexpr double kEndSnapDistance = 1.0;
    // The end stays held until it has needed no jump back for this long.
    static constexpr double kHoldQuietSeconds = 1.0;

    explicit ContentViewController(QObject *parent = nullptr);
    ~ContentViewController() override;

    // Tests drive time by hand; the default is the real clock.
    void setTimerSource(std::shared_ptr<OrloTimerSource> timers);

    OrloAppStore *store() const { return m_store; }
    void setStore(OrloAppStore *store);

    QString draftText() const { return m_draftText; }
    void setDraftText(const QString &text);
    bool isDrawerOpen() const { return m_isDrawerOpen; }
    void setIsDrawerOpen(bool open);
    bool hasActiveSheet() const { return m_activeSheet.has_value(); }
    const std::optional<OrloActiveSheet> &activeSheet() const { return m_activeSheet; }
    OrloActiveSheet activeSheetValue() const { return m_activeSheet.value_or(OrloActiveSheet{}); }
    QString activeSheetId() const { return m_activeSheet ? m_activeSheet->id() : QString(); }
    bool showRemoteDesktop() const { return m_showRemoteDesktop; }
    void setShowRemoteDesktop(bool show);
    bool showFileImporter() const { return m_showFileImporter; }
    void setShowFileImporter(bool show);
    std::optional<qint64> copiedMessageId() const { return m_copiedMessageId; }
    QVariant copiedMessageIdValue() const;
    bool livePulseOn() const { return m_livePulseOn; }
    void setLivePulseOn(bool on);
    bool isUserNearBottom() const { return m_isUserNearBottom; }
    bool hasUnreadWhileScrolledUp() const { return m_hasUnreadWhileScrolledUp; }
    int scrollToBottomToken() const { return m_scrollToBottomToken; }
    int lastObservedMsgCount() const { return m_lastObservedMsgCount; }
    int lastObservedTailLength() const { return m_lastObservedTailLength; }
    // The feed holds its end while it opens (shown, or another conversation): layout that moves the
    // view puts the end back at once, whatever the heights of the rows being built. While it follows
    // new content (the user's own message, or any growth while at the end) it holds it too: layout
    // reports do not stop the follow-scroll, and rows that lay out taller are followed down. Either hold ends
    // when the user moves the feed, when the end has needed no help for a second, and an opening also
    // when new content arrives.
    bool isHoldingEnd() const { return m_endHold != EndHold::None; }
    // The feed is opening (shown, or another conversation): it goes to its end at once, not eased.
    Q_INVOKABLE bool isOpeningAtEnd() const { return m_endHold == EndHold::Opening; }
    bool popupOpen() const { return m_popupOpen; }
    void setPopupOpen(bool open);
    InputLayer inputLayer() const { return m_inputLayer; }
    // The topmost layer that is up: a popup over the cover over a sheet over the drawer over the chat.
    static InputLayer inputLayerFor(bool drawerOpen, bool sheetShown, bool coverShown, bool popupOpen);

    // Sheets. The same id keeps the shown sheet; another replaces it.
    void presentSheet(const OrloActiveSheet &sheet);
    Q_INVOKABLE bool presentSheetNamed(const QString &name);
    Q_INVOKABLE void presentShareFile(const QUrl &url);
    Q_INVOKABLE void presentLegal(const QString &mode);
    Q_INVOKABLE bool presentEditAttachment(const QString &attachmentId);
    Q_INVOKABLE void presentPreviewChatImage(const QString &imageId);
    // Every way a sheet closes (swiped away, closed itself, picker or share finished) ends here.
    Q_INVOKABLE void sheetClosed();
    // The settings sheet's remote-desktop route and the header's button: keyboard away, cover up.
    Q_INVOKABLE void openRemoteDesktop();

    // What the header, the composer and the drawer ask of the screen: each opens its sheet, the
    // importer or the cover at once, without waiting.
    Q_INVOKABLE void openQrPair();
    Q_INVOKABLE void openManualPair();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void pickPhotoLibrary();
    Q_INVOKABLE void pickCamera();
    Q_INVOKABLE void pickVideo();
    Q_INVOKABLE void pickFile();

    // Drawer: header button and edge swipe.
    Q_INVOKABLE void openDrawer();
    // End of a drag on the edge strip; opens the drawer iff dx > 54 and |dx| > 1.35 |dy|.
    Q_INVOKABLE bool edgeSwipeEnded(double dx, double dy);
    static bool edgeSwipeOpens(double dx, double dy);

    Q_INVOKABLE void pressScrollToLatest();
    // The eased scroll to the end has arrived there. Rows it built on the way may still lay out taller
    // (their columns are placed a frame later): the end is held, as while opening, until it needs no
    // more help, so the last row does not end up under the composer.
    Q_INVOKABLE void endScrollLanded();
    // The feed's size, told before every report of where its end lies and whenever it changes. When it
    // changed (the window resized, the screen laid out), a feed at or near its end goes to its end at
    // once and holds it, as after landing, while its rows re-wrap to the new width and lay out taller
    // or shorter a frame later. One read further up is left where it is.
    Q_INVOKABLE void feedResized(double width, double height);

    // Feed bookkeeping.
    Q_INVOKABLE void feedShown();
    // The view moved or changed size: near-bottom tracking (or, while holding the end, a jump back).
    Q_INVOKABLE void reportBottomAnchor(double anchorMaxY, double viewportHeight);
    // The content changed size under a view that did not move: only an end being held cares.
    Q_INVOKABLE void reportContentResized(double anchorMaxY, double viewportHeight);
    // A view put at its end that rests this far from it (its end's distance below the view) stands a
    // fraction of a pixel off, and is put exactly there.
    Q_INVOKABLE static bool isOffTheEndByAFraction(double below) { return offTheEndByAFraction(below); }
    // A finger or the wheel moves the feed: from now on it goes where the user takes it.
    Q_INVOKABLE void feedMovedByUser();
    // The first row's top in the feed's content: spacer and one spacing.
    Q_INVOKABLE static double feedTopInset() { return kFeedTopSpacer + kFeedRowSpacing; }
    void handleFeedGrowth(int newCount, const QString &newTailText);
    Q_INVOKABLE void copyMessageText(qint64 msgId, const QString &text);

    // A tap on a file card that may share: the local copy at once when it is there, else after the
    // store's download ends (also when the card that asked is gone by then). Nothing for files still
    // being sent or already downloading.
    Q_INVOKABLE void shareFileAttachment(const OrloFileAttachment &file);
    // The share sheet. Open hands the desktop's program for the file a copy of its own in the user's
    // Downloads folder (under a name not taken there), never the program's temporary file: that one goes
    // when a later start clears what no running copy holds. Save a copy writes where the user chose. Both
    // copy on a worker thread, one at a time, and report through the store's toast when they end, also
    // when the sheet has closed meanwhile; the share sheet of that file then closes (not on a cancel).
    // When no program opens the copy, the toast says so and where the copy is.
    // False when the copy could not start (the toast says so).
    Q_INVOKABLE bool openFileExternally(const QUrl &fileUrl);
    Q_INVOKABLE bool saveFileCopy(const QUrl &fileUrl, const QUrl &destination);
    // Stops the running copy: nothing of it is left where it was going.
    Q_INVOKABLE void cancelFileCopy();
    bool fileCopyActive() const;
    double fileCopyProgress() const;
    QString fileCopyLabel() const;

    // The clear room below the feed's last row for chrome that stands `bottomChromeHeight` tall over the
    // feed's lower edge (composer with its quote and staged attachments, the live strip): at least 104,
    // more once the chrome and the usual clearance above it need it, so nothing it covers is lost.
    Q_INVOKABLE static double feedBottomInset(double bottomChromeHeight);

    // The live strip's text: trimmed status, cleaned, decorative emoji stripped, else "Processing...".
    Q_INVOKABLE static QString liveStatusText(const QString &statusText, const QString &lang);
    // "light"/"dark" forced by the stored theme (trimmed, any case), else "" for the system look.
    Q_INVOKABLE static QString preferredColorSchemeOverride(const QString &uiTheme);

signals:
    void storeChanged();
    void draftTextChanged();
    void isDrawerOpenChanged();
    void activeSheetChanged();
    void showRemoteDesktopChanged();
    void showFileImporterChanged();
    void copiedMessageIdChanged();
    void livePulseOnChanged();
    void isUserNearBottomChanged();
    void hasUnreadWhileScrolledUpChanged();
    void scrollToBottomTokenChanged();
    void feedCountersChanged();
    void isHoldingEndChanged();
    void popupOpenChanged();
    void inputLayerChanged();
    void fileCopyChanged();
    // The feed scrolls its end into view; animated over `seconds`, or at once when seconds is 0.
    void scrollToBottomRequested(double seconds);
    void dismissKeyboardRequested();
    // The text to put on the clipboard (the QML side owns the clipboard).
    void copyToClipboardRequested(const QString &text);

private:
    void setNearBottom(bool near);
    void setUnread(bool unread);
    void setCounters(int count, int tailLength);
    void resetFeedToEnd();
    enum class EndHold { None, Opening, Landing, Following };
    void setEndHold(EndHold hold);
    void requestEndJump();
    // Whether a rest `below` the end (negative: past it) is off it by no more than a rounding's fraction.
    static bool offTheEndByAFraction(double below);
    void scheduleEndSnap();
    void scheduleFollowScroll();
    void armHoldQuiet();
    void onMessagesChanged();
    void onActiveCidChanged();
    void updateInputLayer();
    enum class FileCopyPurpose { Save, Open };
    bool startFileCopy(const QUrl &fileUrl, const QString &destination, FileCopyPurpose purpose);
    void fileCopyEnded(int outcome);
    void closeShareSheetFor(const QUrl &fileUrl);
    // Hands the file to the desktop's program for it; a later toast says when none took it. False when
    // there is no opener to ask.
    bool openCopy(const QString &path);

    QPointer<OrloAppStore> m_store;
    std::shared_ptr<OrloTimerSource> m_timers;
    QString m_draftText;
    bool m_isDrawerOpen = false;
    std::optional<OrloActiveSheet> m_activeSheet;
    bool m_showRemoteDesktop = false;
    bool m_showFileImporter = false;
    std::optional<qint64> m_copiedMessageId;
    std::unique_ptr<OrloTimerHandle> m_copyFlashTask;
    bool m_livePulseOn = false;
    bool m_isUserNearBottom = true;
    bool m_hasUnreadWhileScrolledUp = false;
    int m_scrollToBottomToken = 0;
    std::unique_ptr<OrloTimerHandle> m_scrollDebounceTask;
    int m_lastObservedMsgCount = 0;
    int m_lastObservedTailLength = 0;
    QString m_lastTailText;
    EndHold m_endHold = EndHold::None;
    // A conversation switch whose list has not arrived yet: its first list opens at the end.
    bool m_awaitingSwitchedList = false;
    std::unique_ptr<OrloTimerHandle> m_endJumpTask;
    std::unique_ptr<OrloTimerHandle> m_holdQuietTask;
    std::unique_ptr<OrloTimerHandle> m_endSnapTask;
    int m_endJumps = 0;
    double m_viewportWidth = 0;
    double m_viewportHeight = 0;
    bool m_popupOpen = false;
    InputLayer m_inputLayer = ChatLayer;
    // The running copy (a child: it goes with the controller, and its worker then ends alone).
    QPointer<OrloFileCopyTask> m_fileCopy;
    FileCopyPurpose m_fileCopyPurpose = FileCopyPurpose::Save;
    QUrl m_fileCopyUrl;
};
