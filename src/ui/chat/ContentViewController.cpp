/*
 * Drives the chat screen's state: which layer takes input, which sheet is up, where the message
 * feed stands, and the copying and opening of files. Setters store a value and then signal, and
 * the signals of the drawer, sheet, cover and popup feed one input layer. For the feed, store
 * signals and the geometry the view reports meet in a hold state (Opening, Landing, Following or
 * None), which decides whether a moved end is pulled back, followed or taken as the reader
 * scrolling away. Scrolls go out as signals, so the view does the moving and reports back. Delayed
 * steps are single-shot timers whose handles are members: resetting or replacing a handle cancels
 * its step.
 */
#include "ui/chat/ContentViewController.h"

#include "platform/OrloHaptics.h"
#include "platform/OrloTimerSource.h"
#include "records/OrloI18n.h"
#include "records/OrloTextSanitizer.h"
#include "records/OrloUnicodeScalars.h"
#include "store/OrloAppStore.h"

#include "platform/OrloFileCopyTask.h"
#include "platform/OrloPrivateTempDir.h"
#include "platform/OrloUrlOpener.h"
#include "ui/chat/OrloChatLogic.h"
#include "ui/kit/OrloComposerExtrasController.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Takes the attachment by value, because the coroutine outlives the call that started it and a
// reference would dangle after the first suspension. Both pointers are guarded: the controller can
// be destroyed while the download runs, so it is looked at again after the await.
QCoro::Task<> runDownloadAndShare(QPointer<ContentViewController> self, QPointer<OrloAppStore> store,
                                  OrloFileAttachment file) {
    if (!store) {
        co_return;
    }
    const std::optional<QUrl> url = co_await store->downloadFileAttachment(file);
    // The row that asked may be gone; the screen is what shares.
    if (self && url) {
        self->presentShareFile(*url);
    }
}

} // namespace

ContentViewController::ContentViewController(QObject *parent)
    : QObject(parent), m_timers(OrloTimerSource::system()) {
    // Clipboard access needs a QGuiApplication, so under a plain QCoreApplication the request is
    // still signalled but nothing is written.
    connect(this, &ContentViewController::copyToClipboardRequested, this, [](const QString &text) {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QGuiApplication::clipboard()->setText(text);
        }
    });
    // These four signals cover the four inputs of inputLayerFor. A further input needs its signal
    // here too, or the layer goes stale when it changes.
    for (auto changed :
         {&ContentViewController::isDrawerOpenChanged, &ContentViewController::activeSheetChanged,
          &ContentViewController::showRemoteDesktopChanged, &ContentViewController::popupOpenChanged}) {
        connect(this, changed, this, &ContentViewController::updateInputLayer);
    }
}

// Tests from the topmost layer down, so what lies beneath does not matter: with drawer, sheet and
// popup all open the answer is PopupLayer, and closing the popup gives SheetLayer, not
// DrawerLayer.
ContentViewController::InputLayer ContentViewController::inputLayerFor(bool drawerOpen, bool sheetShown,
                                                                       bool coverShown, bool popupOpen) {
    if (popupOpen) {
        return PopupLayer;
    }
    if (coverShown) {
        return CoverLayer;
    }
    if (sheetShown) {
        return SheetLayer;
    }
    return drawerOpen ? DrawerLayer : ChatLayer;
}

void ContentViewController::setPopupOpen(bool open) {
    if (m_popupOpen == open) {
        return;
    }
    m_popupOpen = open;
    emit popupOpenChanged();
}

// Signals only a real change of layer: a drawer opening under a sheet leaves SheetLayer in place
// and emits nothing.
void ContentViewController::updateInputLayer() {
    const InputLayer layer =
        inputLayerFor(m_isDrawerOpen, m_activeSheet.has_value(), m_showRemoteDesktop, m_popupOpen);
    if (layer == m_inputLayer) {
        return;
    }
    m_inputLayer = layer;
    emit inputLayerChanged();
}

ContentViewController::~ContentViewController() = default;

// Null brings back the system timers. Steps already armed stay with the source that made them, so
// a substitute belongs here before the feed is shown.
void ContentViewController::setTimerSource(std::shared_ptr<OrloTimerSource> timers) {
    m_timers = timers ? std::move(timers) : OrloTimerSource::system();
}

// Moves the store connections over, dropping the old store's first so that its late signals cannot
// move this feed. The feed itself is not reset here; feedShown does that and sets the counters.
void ContentViewController::setStore(OrloAppStore *store) {
    if (m_store == store) {
        return;
    }
    if (m_store) {
        disconnect(m_store, nullptr, this, nullptr);
    }
    m_store = store;
    if (m_store) {
        connect(m_store, &OrloAppStore::messagesChanged, this, &ContentViewController::onMessagesChanged);
        connect(m_store, &OrloAppStore::activeCidChanged, this, &ContentViewController::onActiveCidChanged);
        // The present tail text becomes the baseline, so the next messagesChanged does not take
        // text that was already there for a change.
        const auto &messages = m_store->messages();
        m_lastTailText = messages.isEmpty() ? QString() : messages.last().text;
    }
    emit storeChanged();
}

// The equality test, here as in the other setters, ends the round trip when a view bound both ways
// writes back the value it has just received.
void ContentViewController::setDraftText(const QString &text) {
    if (m_draftText == text) {
        return;
    }
    m_draftText = text;
    emit draftTextChanged();
}

void ContentViewController::setIsDrawerOpen(bool open) {
    if (m_isDrawerOpen == open) {
        return;
    }
    m_isDrawerOpen = open;
    emit isDrawerOpenChanged();
}

void ContentViewController::setShowRemoteDesktop(bool show) {
    if (m_showRemoteDesktop == show) {
        return;
    }
    m_showRemoteDesktop = show;
    emit showRemoteDesktopChanged();
}

void ContentViewController::setShowFileImporter(bool show) {
    if (m_showFileImporter == show) {
        return;
    }
    m_showFileImporter = show;
    emit showFileImporterChanged();
}

// With no copied message this is an invalid QVariant, which QML sees as undefined, so no message
// id has to be set aside to mean "none".
QVariant ContentViewController::copiedMessageIdValue() const {
    return m_copiedMessageId ? QVariant::fromValue(*m_copiedMessageId) : QVariant();
}

void ContentViewController::setLivePulseOn(bool on) {
    if (m_livePulseOn == on) {
        return;
    }
    m_livePulseOn = on;
    emit livePulseOnChanged();
}

// Sheets are compared by id, so a second request for the one on show emits nothing and does not
// rebuild it. A different sheet replaces the current one directly, without passing through
// sheetClosed.
void ContentViewController::presentSheet(const OrloActiveSheet &sheet) {
    if (m_activeSheet && m_activeSheet->id() == sheet.id()) {
        return; // the same sheet stays as it is
    }
    m_activeSheet = sheet;
    emit activeSheetChanged();
}

bool ContentViewController::presentSheetNamed(const QString &name) {
    const auto sheet = OrloActiveSheet::plainFromName(name);
    if (!sheet) {
        return false;
    }
    presentSheet(*sheet);
    return true;
}

void ContentViewController::presentShareFile(const QUrl &url) {
    if (url.isValid() && !url.isEmpty()) {
        presentSheet(OrloActiveSheet::shareFile(url));
    }
}

// An unknown mode falls back to the terms, so a legal link always opens something.
void ContentViewController::presentLegal(const QString &mode) {
    presentSheet(OrloActiveSheet::legal(OrloLegalModes::fromRawValue(mode).value_or(OrloLegalMode::terms)));
}

// Searches the pending attachments by id and hands the sheet the entry found. False, with no
// sheet, when there is no store or the attachment has meanwhile left the list.
bool ContentViewController::presentEditAttachment(const QString &attachmentId) {
    if (!m_store) {
        return false;
    }
    const QUuid id(attachmentId);
    for (const PendingImageAttachment &a : m_store->pendingAttachments()) {
        if (a.id == id) {
            presentSheet(OrloActiveSheet::editAttachment(a));
            return true;
        }
    }
    return false;
}

// An image missing from the cache does not stop the sheet: it opens with a null image and the id.
void ContentViewController::presentPreviewChatImage(const QString &imageId) {
    const QImage image = m_store ? m_store->imageCache().value(imageId) : QImage();
    presentSheet(OrloActiveSheet::previewChatImage(imageId, image));
}

void ContentViewController::sheetClosed() {
    if (!m_activeSheet) {
        return;
    }
    m_activeSheet.reset();
    emit activeSheetChanged();
}

void ContentViewController::openRemoteDesktop() {
    emit dismissKeyboardRequested();
    setShowRemoteDesktop(true);
}

void ContentViewController::openQrPair() {
    presentSheet(OrloActiveSheet::plain(OrloActiveSheet::Kind::qrScanner));
}

void ContentViewController::openManualPair() {
    presentSheet(OrloActiveSheet::plain(OrloActiveSheet::Kind::manualPairing));
}

void ContentViewController::openSettings() {
    presentSheet(OrloActiveSheet::plain(OrloActiveSheet::Kind::settings));
}

void ContentViewController::pickPhotoLibrary() {
    presentSheet(OrloActiveSheet::plain(OrloActiveSheet::Kind::photoPicker));
}

void ContentViewController::pickCamera() {
    presentSheet(OrloActiveSheet::plain(OrloActiveSheet::Kind::cameraPicker));
}

void ContentViewController::pickVideo() {
    presentSheet(OrloActiveSheet::plain(OrloActiveSheet::Kind::videoPicker));
}

// The file importer has a flag of its own and is no sheet, so it neither replaces the active sheet
// nor changes the input layer.
void ContentViewController::pickFile() {
    setShowFileImporter(true);
}

void ContentViewController::openDrawer() {
    OrloHaptics::lightImpact();
    emit dismissKeyboardRequested();
    setIsDrawerOpen(true);
}

// A swipe counts when it goes far enough to the right and is clearly more sideways than vertical.
// Taking dy's absolute value treats upward and downward drift alike.
bool ContentViewController::edgeSwipeOpens(double dx, double dy) {
    return dx > kEdgeSwipeMinDx && std::abs(dx) > kEdgeSwipeRatio * std::abs(dy);
}

// Gives the feed room for the chrome below it plus a clearance, and never less than
// kFeedBottomInset. The negated comparison is what catches NaN; infinity passes it and needs the
// isfinite test.
double ContentViewController::feedBottomInset(double bottomChromeHeight) {
    // A height not yet laid out (NaN, negative) counts as none.
    if (!(bottomChromeHeight > 0) || !std::isfinite(bottomChromeHeight))
        return kFeedBottomInset;
    return std::max(kFeedBottomInset, bottomChromeHeight + kFeedChromeClearance);
}

// The result tells the caller whether the swipe was used. With the drawer already open it is
// refused, so there is no second haptic tap.
bool ContentViewController::edgeSwipeEnded(double dx, double dy) {
    if (m_isDrawerOpen || !edgeSwipeOpens(dx, dy)) {
        return false;
    }
    openDrawer();
    return true;
}

// Marks the reader as at the end before the scroll has got there, so content arriving meanwhile is
// followed and not flagged as unread. No hold is set yet; endScrollLanded does that on arrival.
void ContentViewController::pressScrollToLatest() {
    OrloHaptics::lightImpact();
    setNearBottom(true);
    setUnread(false);
    // Only a change of the token matters, not its size. It wraps by hand from the largest int to
    // the smallest, since signed overflow is undefined.
    m_scrollToBottomToken = m_scrollToBottomToken == std::numeric_limits<int>::max()
                                ? std::numeric_limits<int>::min()
                                : m_scrollToBottomToken + 1;
    emit scrollToBottomTokenChanged();
    // A follow-scroll still waiting would fire during this scroll and start another with a
    // different duration.
    m_scrollDebounceTask.reset();
    emit scrollToBottomRequested(kScrollToLatestDuration);
}

// Holds the end after a scroll has arrived, since rows built on the way can still change height. A
// hold already running is left alone, so a Following is not downgraded to Landing.
void ContentViewController::endScrollLanded() {
    if (!m_isUserNearBottom || m_endHold != EndHold::None) {
        return;
    }
    m_endJumps = 0;
    setEndHold(EndHold::Landing);
}

// Keeps a reader who was at the end there when the window or keyboard changes the viewport. The
// size is stored even when nothing else is done, so the next comparison is against the latest one.
void ContentViewController::feedResized(double width, double height) {
    if (width == m_viewportWidth && height == m_viewportHeight) {
        return;
    }
    m_viewportWidth = width;
    m_viewportHeight = height;
    if (!m_isUserNearBottom || !(width > 0) || !(height > 0)) {
        return;
    }
    m_endJumps = 0;
    if (m_endHold == EndHold::None) {
        setEndHold(EndHold::Landing);
    } else {
        armHoldQuiet();
    }
    // A follow-scroll on its way keeps its easing; anything else is put at the end now.
    if (m_endHold != EndHold::Following) {
        emit scrollToBottomRequested(0.0);
    }
}

void ContentViewController::setNearBottom(bool near) {
    if (m_isUserNearBottom == near) {
        return;
    }
    m_isUserNearBottom = near;
    emit isUserNearBottomChanged();
}

void ContentViewController::setUnread(bool unread) {
    if (m_hasUnreadWhileScrolledUp == unread) {
        return;
    }
    m_hasUnreadWhileScrolledUp = unread;
    emit hasUnreadWhileScrolledUpChanged();
}

// Count and tail length change together under one signal, so an observer never sees a new count
// with the old length.
void ContentViewController::setCounters(int count, int tailLength) {
    if (m_lastObservedMsgCount == count && m_lastObservedTailLength == tailLength) {
        return;
    }
    m_lastObservedMsgCount = count;
    m_lastObservedTailLength = tailLength;
    emit feedCountersChanged();
}

// Takes the present list as already seen, so that its messages do not count as growth or unread,
// and asks for an immediate jump to the end. The Opening hold then repeats the jump while rows are
// being built.
void ContentViewController::resetFeedToEnd() {
    const QList<OrloMessage> messages = m_store ? m_store->messages() : QList<OrloMessage>();
    // Length is counted in graphemes, as in handleFeedGrowth; the two must use the same unit
    // because their results are compared.
    const QString tail = messages.isEmpty() ? QString() : messages.last().text;
    setCounters(int(messages.size()), int(OrloUnicodeScalars::graphemeCount(tail)));
    setNearBottom(true);
    setUnread(false);
    m_endJumps = 0;
    setEndHold(EndHold::Opening);
    emit scrollToBottomRequested(0.0);
}

// Every change of hold goes through here to keep its timers in step: None drops the pending jump
// and the quiet timer, any other state restarts the quiet time. The signal fires only when holding
// as such begins or ends, so Opening to Following may pass unseen.
void ContentViewController::setEndHold(EndHold hold) {
    if (hold == EndHold::None) {
        m_endJumpTask.reset();
        m_holdQuietTask.reset();
    } else {
        armHoldQuiet();
    }
    const bool wasHolding = isHoldingEnd();
    m_endHold = hold;
    if (wasHolding != isHoldingEnd()) {
        emit isHoldingEndChanged();
    }
}

// The hold ends once the end has needed no help for a while (the rows in view are built, the own
// message is in view), but never while the switched-to list is still on its way.
void ContentViewController::armHoldQuiet() {
    if (m_awaitingSwitchedList) {
        m_holdQuietTask.reset();
        return;
    }
    m_holdQuietTask = m_timers->singleShot(kHoldQuietSeconds, [this] {
        m_holdQuietTask.reset();
        setEndHold(EndHold::None);
    });
}

// On the next turn, so the view finishes the layout that moved it before it is moved again.
void ContentViewController::requestEndJump() {
    if (m_endJumpTask) {
        return;
    }
    // Counts jumps made without reaching the end; reportBottomAnchor sets the count back to zero
    // once it is reached. With a limit of 3, say, the fourth request in a row would give up the
    // hold.
    if (++m_endJumps > kMaxEndJumps) {
        // A layout that keeps moving the end away: stop fighting it, the geometry decides again.
        setEndHold(EndHold::None);
        return;
    }
    armHoldQuiet();
    m_endJumpTask = m_timers->singleShot(0.0, [this] {
        m_endJumpTask.reset();
        // The hold may have turned to Following since this was armed, and then an instant jump
        // would cut off the eased scroll.
        if (m_endHold == EndHold::Opening || m_endHold == EndHold::Landing) {
            emit scrollToBottomRequested(0.0);
        }
    });
}

// One follow-scroll per burst: every change re-arms the wait.
void ContentViewController::scheduleFollowScroll() {
    m_scrollDebounceTask = m_timers->singleShot(kFollowScrollDebounce, [this] {
        m_scrollDebounceTask.reset();
        // Checked when the wait is over, not when it began: a reader who scrolled up in between is
        // left where they are.
        if (m_isUserNearBottom) {
            emit scrollToBottomRequested(kFollowScrollDuration);
        }
    });
}

void ContentViewController::feedShown() {
    resetFeedToEnd();
}

// The flag is set before the reset because armHoldQuiet reads it: while it is set no quiet timer
// runs, so a slow load cannot let the Opening hold lapse.
void ContentViewController::onActiveCidChanged() {
    m_scrollDebounceTask.reset();
    // The list shown is still the old conversation's; the new one opens at its end when it arrives.
    m_awaitingSwitchedList = true;
    resetFeedToEnd();
}

// Decides whether a store change concerns the feed's end. The first change after a switch of
// conversation is taken as the new list arriving and opens at its end; after that only a new count
// or a new tail text counts, so edits further up move nothing.
void ContentViewController::onMessagesChanged() {
    if (!m_store) {
        return;
    }
    const auto &messages = m_store->messages();
    const QString tail = messages.isEmpty() ? QString() : messages.last().text;
    const bool countChanged = messages.size() != m_lastObservedMsgCount;
    const bool tailChanged = tail != m_lastTailText;
    m_lastTailText = tail;
    if (m_awaitingSwitchedList) {
        // Cleared before the reset, so that the Opening hold now gets its quiet timer and can end.
        m_awaitingSwitchedList = false;
        m_scrollDebounceTask.reset();
        resetFeedToEnd();
        return;
    }
    if (countChanged || tailChanged) {
        handleFeedGrowth(int(messages.size()), tail);
    }
}

// Turns the view's geometry into "near the end" or a correction, depending on the hold. anchorMaxY
// is the end of the content measured from the viewport's top: 900 in a viewport of 600 leaves 300
// below the view, while 590 puts the end 10 above the bottom edge.
void ContentViewController::reportBottomAnchor(double anchorMaxY, double viewportHeight) {
    // A feed not laid out yet (no height) is neither near its end nor away from it.
    if (!(anchorMaxY > 0) || !(viewportHeight > 0)) {
        return;
    }
    const double below = anchorMaxY - viewportHeight;
    switch (m_endHold) {
    case EndHold::Opening:
    case EndHold::Landing:
        // Rows being built move the view; that is no reader scrolling away. The end goes back to the
        // very bottom, not just near it.
        if (below <= kHeldEndTolerance && !offTheEndByAFraction(below)) {
            m_endJumps = 0;
        } else {
            requestEndJump();
        }
        return;
    case EndHold::Following:
        // The own message just added (taller than the threshold, say) moves the end away before the
        // follow-scroll brings it back: no reason to stop following.
        return;
    case EndHold::None:
        break;
    }
    const bool near = below <= kNearBottomThreshold;
    setNearBottom(near);
    // Reaching the end by scrolling clears the unread mark; moving away does not set it, as only
    // new content does.
    if (near) {
        setUnread(false);
    }
    if (offTheEndByAFraction(below)) {
        scheduleEndSnap();
    }
}

bool ContentViewController::offTheEndByAFraction(double below) {
    const double off = std::abs(below);
    return off > kHeldEndTolerance && off <= kEndSnapDistance;
}

// One snap at a time, on the next turn. Reader and hold are checked again when it fires, since
// either may have changed by then.
void ContentViewController::scheduleEndSnap() {
    // At the end but for a fraction of a pixel, short of it or past it (the list rounds a place it
    // corrects to whole pixels; a row laid out a fraction shorter under a still view, also after a
    // hold has ended): put exactly there, so no row is drawn at that fraction.
    if (m_endSnapTask) {
        return;
    }
    m_endSnapTask = m_timers->singleShot(0.0, [this] {
        m_endSnapTask.reset();
        if (m_isUserNearBottom && m_endHold == EndHold::None) {
            emit scrollToBottomRequested(0.0);
        }
    });
}

// For content that changed height without a scroll. Unlike reportBottomAnchor it does not mark the
// reader as away when no hold is on: growth pushes the end down, but the reader has not moved.
void ContentViewController::reportContentResized(double anchorMaxY, double viewportHeight) {
    if (!(anchorMaxY > 0) || !(viewportHeight > 0)) {
        return;
    }
    const bool away = anchorMaxY - viewportHeight > kHeldEndTolerance;
    if (m_endHold == EndHold::Opening || m_endHold == EndHold::Landing) {
        reportBottomAnchor(anchorMaxY, viewportHeight);
    } else if (m_endHold == EndHold::Following && away) {
        // The own row laid out taller than at first: follow it down as well.
        armHoldQuiet();
        scheduleFollowScroll();
    } else if (m_endHold == EndHold::None && m_isUserNearBottom &&
               offTheEndByAFraction(anchorMaxY - viewportHeight)) {
        scheduleEndSnap();
    }
}

// The reader's own movement outranks every hold. Clearing the flag as well means that a
// switched-to list arriving later is handled as ordinary growth and does not pull them to the end.
void ContentViewController::feedMovedByUser() {
    m_awaitingSwitchedList = false;
    setEndHold(EndHold::None);
}

// Applies a changed list or tail: follows it for a reader at the end, marks it unread for one
// further up. The reader's own new message brings them back to the end wherever they were.
void ContentViewController::handleFeedGrowth(int newCount, const QString &newTailText) {
    // An empty feed has no end to hold and nothing unread; zeroed counters make the next message
    // count as growth.
    if (newCount <= 0) {
        setEndHold(EndHold::None);
        m_scrollDebounceTask.reset();
        setNearBottom(true);
        setUnread(false);
        setCounters(0, 0);
        return;
    }
    QString role;
    if (m_store && !m_store->messages().isEmpty()) {
        role = m_store->messages().last().role.trimmed().toLower();
    }
    const int tailLength = int(OrloUnicodeScalars::graphemeCount(newTailText));
    const bool newUserMessage = m_lastObservedMsgCount < newCount && role == u"user";
    bool grew = false;
    // From 4 to 5 messages is growth, and so is a tail going from 10 to 14 graphemes at the same
    // count. A removed message or a shortened tail is not, so neither marks anything unread.
    if (m_lastObservedMsgCount < newCount) {
        grew = true;
    } else if (newCount == m_lastObservedMsgCount) {
        grew = m_lastObservedTailLength < tailLength;
    }
    // Stored only after the comparisons above, which need the previous values.
    setCounters(newCount, tailLength);
    if (newUserMessage) {
        setNearBottom(true);
        setUnread(false);
    }
    // New content ends an opening; from here the follow-scroll keeps the end, with its easing. The new
    // row is built, and may lay out taller (a table, a long text), only once the scroll brings it into
    // view: while following, that growth is followed too, not taken for the user scrolling away.
    setEndHold(m_isUserNearBottom ? EndHold::Following : EndHold::None);
    if (m_isUserNearBottom) {
        scheduleFollowScroll();
    } else if (grew) {
        setUnread(true);
    }
}

// Copies the text as displayed, not as stored, and flags the message as copied for a moment. Text
// that cleans to nothing leaves the clipboard and any running flash untouched.
void ContentViewController::copyMessageText(qint64 msgId, const QString &text) {
    const QString cleaned = OrloTextSanitizer::cleanForDisplay(text);
    if (cleaned.isEmpty()) {
        return;
    }
    emit copyToClipboardRequested(cleaned);
    OrloHaptics::lightImpact();
    if (m_copiedMessageId != msgId) {
        m_copiedMessageId = msgId;
        emit copiedMessageIdChanged();
    }
    // Replacing the handle cancels the older flash, so it can never cut this one short.
    m_copyFlashTask = m_timers->singleShot(kCopyFlashSeconds, [this, msgId] {
        m_copyFlashTask.reset();
        if (m_copiedMessageId == msgId) {
            m_copiedMessageId.reset();
            emit copiedMessageIdChanged();
        }
    });
}

// The fallback is chosen after cleaning, so a status made up only of decorative emojis also shows
// the translated "Processing...".
QString ContentViewController::liveStatusText(const QString &statusText, const QString &lang) {
    const QString shown =
        OrloTextSanitizer::stripDecorativeEmojis(OrloTextSanitizer::cleanForDisplay(statusText.trimmed()));
    return shown.isEmpty() ? OrloI18n::t(QStringLiteral("Processing..."), lang) : shown;
}

// " Dark " gives "dark"; anything but light or dark gives an empty string, meaning no override.
QString ContentViewController::preferredColorSchemeOverride(const QString &uiTheme) {
    const QString theme = uiTheme.trimmed().toLower();
    if (theme == u"light" || theme == u"dark") {
        return theme;
    }
    return {};
}

// Shows the share sheet for an attachment, downloading it first if need be. Ids starting with
// "local_" and files already downloading are ignored, so repeated taps start no second download.
void ContentViewController::shareFileAttachment(const OrloFileAttachment &file) {
    if (!m_store) {
        return;
    }
    const bool local = file.id.startsWith(QStringLiteral("local_"));
    if (local || m_store->downloadingFileIds().contains(file.id)) {
        return;
    }
    OrloHaptics::lightImpact();
    const QUrl known = m_store->downloadedFileUrls().value(file.id);
    // A remembered download may have been deleted from disk since, so the file itself is checked
    // before its URL is reused.
    if (known.isLocalFile() && QFileInfo(known.toLocalFile()).isFile()) {
        presentShareFile(known);
        return;
    }
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    runDownloadAndShare(QPointer<ContentViewController>(this), QPointer<OrloAppStore>(m_store), file);
}

// Opens a file in another program, by way of a copy in Downloads if it lies in the private
// temporary folder. In that case true means only that the copy has begun; fileCopyEnded opens the
// result.
bool ContentViewController::openFileExternally(const QUrl &fileUrl) {
    const QString path = fileUrl.isLocalFile() ? fileUrl.toLocalFile() : QString();
    const QString temporary = OrloPrivateTempDir::basePath();
    // The added slash keeps the match to whole folder names: "/tmp/ab/f" is not inside "/tmp/a".
    if (!path.isEmpty() && !temporary.isEmpty() && path.startsWith(temporary + QLatin1Char('/'))) {
        // As browsers do: the other program gets a file of the user's, which a later start leaves alone.
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        const bool folder = !downloads.isEmpty() && QDir().mkpath(downloads);
        // If Downloads cannot be found or made, the empty destination makes startFileCopy refuse,
        // show the toast and close the sheet, so failure is reported in one place.
        return startFileCopy(fileUrl,
                             folder ? downloads + QLatin1Char('/') + OrloChatLogic::sharedFileName(fileUrl)
                                    : QString(),
                             FileCopyPurpose::Open);
    }
    const bool started = !path.isEmpty() && QFileInfo(path).isFile() && openCopy(path);
    if (m_store && !started) {
        m_store->showToast(OrloI18n::t(QStringLiteral("file_open_failed_toast"), m_store->effectiveLang()));
    }
    closeShareSheetFor(fileUrl);
    return started;
}

// True means the file was handed to the opener, not that a program took it; a later refusal is
// told by the toast below. Callers therefore report only a false result.
bool ContentViewController::openCopy(const QString &path) {
    OrloUrlOpener *opener = m_store ? m_store->urlOpener() : nullptr;
    if (!opener) {
        return false;
    }
    // Whether a program took the file is known only once the desktop's opener has ended: until then the
    // user waits for a window, and when none comes they are told, with where the copy is.
    opener->openFile(path, this, [this, path](bool opened) {
        if (opened || !m_store) {
            return;
        }
        // Short enough for the toast's two lines: the home folder as "~".
        const QString home = QDir::homePath();
        // With a home of "/home/u", "/home/u/Downloads/a.pdf" is shown as "~/Downloads/a.pdf".
        const bool inHome = home.size() > 1 && path.startsWith(home + QLatin1Char('/'));
        const QString where =
            QDir::toNativeSeparators(inHome ? QStringLiteral("~") + path.mid(home.size()) : path);
        m_store->showToast(
            OrloI18n::tf(QStringLiteral("file_open_no_app_toast"), m_store->effectiveLang(), where));
    });
    return true;
}

// A destination that is not a local file becomes an empty path, which startFileCopy refuses with
// the save message.
bool ContentViewController::saveFileCopy(const QUrl &fileUrl, const QUrl &destination) {
    return startFileCopy(fileUrl, destination.isLocalFile() ? destination.toLocalFile() : QString(),
                         FileCopyPurpose::Save);
}

// Starts the copy behind both Save and Open, or refuses with a toast worded for the purpose. The
// outcome comes later, through fileCopyEnded.
bool ContentViewController::startFileCopy(const QUrl &fileUrl, const QString &destination,
                                          FileCopyPurpose purpose) {
    const QString source = fileUrl.isLocalFile() ? fileUrl.toLocalFile() : QString();
    if (m_fileCopy || source.isEmpty() || destination.isEmpty()) {
        // One copy at a time: the sheet offers nothing else while one runs.
        if (m_store) {
            m_store->showToast(OrloI18n::t(purpose == FileCopyPurpose::Save
                                               ? QStringLiteral("file_save_failed_toast")
                                               : QStringLiteral("file_open_failed_toast"),
                                           m_store->effectiveLang()));
        }
        // While a copy runs its sheet must stay, as that copy's progress and cancelling belong to
        // it; otherwise the refused sheet is closed.
        if (!m_fileCopy) {
            closeShareSheetFor(fileUrl);
        }
        return false;
    }
    const auto target = purpose == FileCopyPurpose::Open ? OrloFileCopyTask::Target::NewName
                                                         : OrloFileCopyTask::Target::Replace;
    auto *task = new OrloFileCopyTask(source, destination, target, this);
    connect(task, &OrloFileCopyTask::progressChanged, this, &ContentViewController::fileCopyChanged);
    connect(task, &OrloFileCopyTask::finished, this,
            [this](OrloFileCopyTask::Outcome outcome) { fileCopyEnded(int(outcome)); });
    // The task, its purpose and its URL are stored, and the signals connected, before start, so
    // that fileCopyEnded finds them however soon the task finishes.
    m_fileCopy = task;
    m_fileCopyPurpose = purpose;
    m_fileCopyUrl = fileUrl;
    task->start();
    emit fileCopyChanged();
    return true;
}

// Clears the copy's state first and signals it, then acts on the outcome, so observers already see
// no copy running when the toast appears or the sheet closes.
void ContentViewController::fileCopyEnded(int outcome) {
    const auto result = OrloFileCopyTask::Outcome(outcome);
    // Read before the task is let go, since the final path may differ from the requested one. The
    // task is freed with deleteLater because this runs inside its own finished signal.
    const QString copiedTo = m_fileCopy ? m_fileCopy->copiedTo() : QString();
    if (m_fileCopy) {
        m_fileCopy->deleteLater();
        m_fileCopy = nullptr;
    }
    const QUrl url = m_fileCopyUrl;
    m_fileCopyUrl = QUrl();
    emit fileCopyChanged();
    if (result == OrloFileCopyTask::Outcome::Cancelled) {
        return; // the sheet stays, for another choice
    }
    QString toast;
    if (m_fileCopyPurpose == FileCopyPurpose::Save) {
        toast = result == OrloFileCopyTask::Outcome::Copied ? QStringLiteral("file_saved_toast")
                                                            : QStringLiteral("file_save_failed_toast");
    } else {
        // A good copy is opened at once and needs no toast here; if no program takes it,
        // openCopy's callback says so.
        const bool started = result == OrloFileCopyTask::Outcome::Copied && openCopy(copiedTo);
        toast = started ? QString() : QStringLiteral("file_open_failed_toast");
    }
    if (m_store && !toast.isEmpty()) {
        m_store->showToast(OrloI18n::t(toast, m_store->effectiveLang()));
    }
    closeShareSheetFor(url);
}

// Closes the sheet only if it still shows this very file: by the time a copy ends the user may
// have another sheet open, and that one must stay.
void ContentViewController::closeShareSheetFor(const QUrl &fileUrl) {
    if (m_activeSheet && m_activeSheet->kind == OrloActiveSheet::Kind::shareFile &&
        m_activeSheet->url == fileUrl) {
        sheetClosed();
    }
}

// Only asks the task to stop. The copy counts as active until the task reports its end and
// fileCopyEnded clears it.
void ContentViewController::cancelFileCopy() {
    if (m_fileCopy) {
        m_fileCopy->cancel();
    }
}

bool ContentViewController::fileCopyActive() const {
    return m_fileCopy != nullptr;
}

double ContentViewController::fileCopyProgress() const {
    return m_fileCopy ? m_fileCopy->progress() : 0.0;
}

// Empty when no copy runs, and also when the task reports a negative progress, which has no
// percentage to show.
QString ContentViewController::fileCopyLabel() const {
    const double progress = fileCopyProgress();
    return m_fileCopy && progress >= 0 ? OrloComposerExtrasController::percentText(progress) : QString();
}
