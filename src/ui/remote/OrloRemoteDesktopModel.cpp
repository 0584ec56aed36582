/*
 * Keeps the screen's flags and the state of the held PC buttons, and turns them with the session's
 * values into what QML shows. Controls call in here, the model forwards to the controller, and the
 * controller's change signals come back through `wire()` as the single `viewChanged`, on which the
 * derived getters are read again. Nothing derived is stored, so a getter reflects the session at
 * the moment it is read. `appeared` must come before `disappeared` has any effect, and the closing
 * paths release held buttons before they disconnect, while the release can still reach the PC.
 */
#include "ui/remote/OrloRemoteDesktopModel.h"

#include "platform/OrloDisplayAwake.h"
#include "platform/OrloHaptics.h"
#include "remote/OrloRemoteResPreset.h"
#include "remote/OrloRemoteSessionController.h"
#include "remote/OrloRemoteTexts.h"
#include "store/OrloAppStore.h"

#include <algorithm>

namespace {

// Labels are UTF-16 because some are arrows; combos are plain Latin-1 names that `sendShortcut`
// passes to the session unchanged.
struct Shortcut {
    const char16_t *label;
    const char *combo;
};

constexpr Shortcut kShortcuts[] = {
    {u"Esc", "escape"},    {u"Tab", "tab"},       {u"Ctrl+C", "ctrl+c"}, {u"Ctrl+V", "ctrl+v"},
    {u"Ctrl+Z", "ctrl+z"}, {u"Ctrl+A", "ctrl+a"}, {u"Ctrl+S", "ctrl+s"}, {u"Alt+Tab", "alt+tab"},
    {u"Win", "win"},       {u"Enter", "enter"},   {u"Del", "delete"},    {u"←", "left"},
    {u"↑", "up"},          {u"↓", "down"},        {u"→", "right"},
};

constexpr int kFpsChoices[] = {30, 60, 90, 120};
// Shown with an "M" suffix by `bitrateChips`. A target that is not in this list, such as 20,
// leaves every chip unselected.
constexpr int kBitrateChoices[] = {5, 10, 15, 25, 40};

} // namespace

OrloRemoteDesktopModel::OrloRemoteDesktopModel(QObject *parent)
    : OrloRemoteDesktopModel(new OrloRemoteSessionController(), parent) {}

OrloRemoteDesktopModel::OrloRemoteDesktopModel(OrloRemoteSessionController *controller, QObject *parent)
    : QObject(parent), m_controller(controller) {
    // The model becomes the parent whatever parent the session had, so it is deleted with the
    // model. The controller must not be null: this line and `wire()` use it unchecked.
    m_controller->setParent(this);
    wire();
}

OrloRemoteDesktopModel::~OrloRemoteDesktopModel() {
    // Whatever way the screen goes, no PC mouse button stays down and the PC hears goodbye.
    disappeared();
}

void OrloRemoteDesktopModel::wire() {
    OrloRemoteSessionController *c = m_controller;
    using C = OrloRemoteSessionController;
    // The braced list needs signals of one and the same member function type; a signal with other
    // parameters has to be connected on its own. A new getter that reads another session value
    // needs that value's signal here, or QML keeps showing the old result.
    for (auto signal :
         {&C::isConnectedChanged, &C::isConnectingChanged, &C::statusMessageChanged, &C::errorMessageChanged,
          &C::streamWidthChanged, &C::streamHeightChanged, &C::liveFpsChanged, &C::rttMsChanged,
          &C::activeMonitorIndexChanged, &C::monitorsChanged, &C::privacyEnabledChanged, &C::resPresetChanged,
          &C::targetFpsChanged, &C::targetBitrateChanged, &C::targetCodecChanged, &C::audioEnabledChanged,
          &C::trackpadModeChanged, &C::zoomScaleChanged}) {
        connect(c, signal, this, &OrloRemoteDesktopModel::viewChanged);
    }
    // A change of pointing mode, either way, lets go of every held button.
    connect(c, &C::trackpadModeChanged, this, &OrloRemoteDesktopModel::releaseAllHeldButtons);
    // These three flags feed derived getters: the language changes the translated texts, the other
    // two change the ribbon and the mouse bar. The collapsed and settings flags feed none, so they
    // are not forwarded.
    connect(this, &OrloRemoteDesktopModel::langChanged, this, &OrloRemoteDesktopModel::viewChanged);
    connect(this, &OrloRemoteDesktopModel::showKeyboardChanged, this, &OrloRemoteDesktopModel::viewChanged);
    connect(this, &OrloRemoteDesktopModel::showShortcutsChanged, this, &OrloRemoteDesktopModel::viewChanged);
}

// Changes the model's own texts at once. The session receives the language only in
// `appearedWithPrefs` and `retry`, so it should be set before the screen appears.
void OrloRemoteDesktopModel::setLang(const QString &lang) {
    if (m_lang != lang) {
        m_lang = lang;
        Q_EMIT langChanged();
    }
}

void OrloRemoteDesktopModel::setHudCollapsed(bool v) {
    if (m_hudCollapsed != v) {
        m_hudCollapsed = v;
        Q_EMIT hudCollapsedChanged();
    }
}

void OrloRemoteDesktopModel::setShowShortcuts(bool v) {
    if (m_showShortcuts != v) {
        m_showShortcuts = v;
        Q_EMIT showShortcutsChanged();
    }
}

void OrloRemoteDesktopModel::setShowKeyboard(bool v) {
    if (m_showKeyboard == v) {
        return;
    }
    m_showKeyboard = v;
    // The mouse bar is hidden while the keyboard is open, so a button held there might never get
    // its finger-up. The release goes out before `showKeyboardChanged` lets QML hide the bar.
    if (v) {
        releaseAllHeldButtons();
    }
    Q_EMIT showKeyboardChanged();
}

void OrloRemoteDesktopModel::setShowSettings(bool v) {
    if (m_showSettings != v) {
        m_showSettings = v;
        Q_EMIT showSettingsChanged();
    }
}

QVariantList OrloRemoteDesktopModel::shortcutItems() {
    QVariantList out;
    for (const Shortcut &s : kShortcuts) {
        out.append(QVariantMap{{QStringLiteral("label"), QString::fromUtf16(s.label)},
                               {QStringLiteral("combo"), QString::fromLatin1(s.combo)}});
    }
    return out;
}

QString OrloRemoteDesktopModel::t(const QString &english) const {
    return OrloRemoteTexts::text(english, m_lang);
}

QVariantMap OrloRemoteDesktopModel::texts() const {
    QVariantMap out;
    for (const QString &english : OrloRemoteTexts::englishTexts()) {
        out.insert(english, OrloRemoteTexts::text(english, m_lang));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Life of the screen

void OrloRemoteDesktopModel::appeared(OrloAppStore *store) {
    // A null store is allowed here and passes null settings on to the session.
    appearedWithPrefs(store ? store->prefs() : nullptr);
}

void OrloRemoteDesktopModel::appearedWithPrefs(OrloPrefs *prefs) {
    if (m_shown) {
        return;
    }
    m_shown = true;
    OrloDisplayAwake::current().setKeepAwake(true);
    m_controller->startWithPrefs(prefs, m_lang);
}

void OrloRemoteDesktopModel::disappeared() {
    if (!m_shown) {
        return;
    }
    m_shown = false;
    releaseAllHeldButtons(); // while the link is still open
    OrloDisplayAwake::current().setKeepAwake(false);
    // The pointer is a QPointer, which turns null if the session was deleted elsewhere; the state
    // above is still reset in that case.
    if (m_controller) {
        m_controller->disconnect(true);
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse bar

void OrloRemoteDesktopModel::mouseAtCursor(const char *type, const char *button) {
    if (m_controller) {
        m_controller->sendMouse(QString::fromLatin1(type), m_controller->cursorNx(), m_controller->cursorNy(),
                                QString::fromLatin1(button), 0);
    }
}

void OrloRemoteDesktopModel::releaseAllHeldButtons() {
    bool changed = false;
    // Held and locked are two reasons for the same PC button being down, so together they produce
    // one `mouse_up`. The flags are cleared before sending, and a second call finds nothing to
    // release and stays silent.
    if (m_leftHeld || m_leftLocked) {
        m_leftHeld = false;
        m_leftLocked = false;
        changed = true;
        mouseAtCursor("mouse_up", "left");
    }
    if (m_rightHeld) {
        m_rightHeld = false;
        changed = true;
        mouseAtCursor("mouse_up", "right");
    }
    if (changed) {
        Q_EMIT heldChanged();
    }
}

// A repeated down while the button is held gives the haptic tap but sends nothing, so the PC sees
// one press for each hold.
void OrloRemoteDesktopModel::leftDown() {
    OrloHaptics::lightImpact();
    if (m_leftHeld) {
        return;
    }
    m_leftHeld = true;
    if (!m_leftLocked) {
        mouseAtCursor("mouse_down", "left"); // with the lock on, the button is down already
    }
    Q_EMIT heldChanged();
}

void OrloRemoteDesktopModel::leftUp() {
    if (!m_leftHeld) {
        return;
    }
    m_leftHeld = false;
    // Lifting the finger also ends the drag lock. With the lock on, pressing sends nothing and
    // lifting sends the one `mouse_up` that frees the button.
    m_leftLocked = false;
    mouseAtCursor("mouse_up", "left");
    Q_EMIT heldChanged();
}

void OrloRemoteDesktopModel::rightDown() {
    OrloHaptics::mediumImpact();
    if (m_rightHeld) {
        return;
    }
    m_rightHeld = true;
    mouseAtCursor("mouse_down", "right");
    Q_EMIT heldChanged();
}

void OrloRemoteDesktopModel::rightUp() {
    if (!m_rightHeld) {
        return;
    }
    m_rightHeld = false;
    mouseAtCursor("mouse_up", "right");
    Q_EMIT heldChanged();
}

void OrloRemoteDesktopModel::dragLockTapped() {
    OrloHaptics::mediumImpact();
    m_leftLocked = !m_leftLocked;
    if (!m_leftLocked) {
        // Unlocking clears the held flag too, so a finger still on the left button finds nothing
        // to do in `leftUp` and no second `mouse_up` follows.
        m_leftHeld = false;
    }
    mouseAtCursor(m_leftLocked ? "mouse_down" : "mouse_up", "left");
    Q_EMIT heldChanged();
}

// ---------------------------------------------------------------------------------------------
// Ribbon and top bar

void OrloRemoteDesktopModel::toggleKeyboard() {
    OrloHaptics::lightImpact();
    setShowKeyboard(!m_showKeyboard);
}

void OrloRemoteDesktopModel::sendShortcut(const QString &combo) {
    OrloHaptics::lightImpact();
    m_controller->sendKeyCombo(combo);
}

void OrloRemoteDesktopModel::toggleTrackpad() {
    m_controller->setTrackpadMode(!m_controller->trackpadMode());
}

std::optional<int> OrloRemoteDesktopModel::nextMonitorIndex(const QList<OrloRemoteMonitorInfo> &monitors,
                                                            int active) {
    if (monitors.isEmpty()) {
        return std::nullopt;
    }
    // The entry that is the active display; displays numbered 1, 2, ... are found this way too.
    qsizetype position = -1;
    for (qsizetype i = 0; i < monitors.size(); ++i) {
        if (monitors.at(i).index == active) {
            position = i;
            break;
        }
    }
    // No entry carries the active number, so it is tried as a list position. With indexes 5 and 6
    // and active 0, position 0 is taken and the answer is 6; active 2 would lie outside the list
    // and give nothing.
    if (position < 0) {
        if (active < 0 || active >= monitors.size()) {
            return std::nullopt;
        }
        position = active;
    }
    // The result is the entry's own index, not its position. With indexes 1, 2, 3 and active 3,
    // the position is 2, (2 + 1) % 3 is 0, and the answer is 1. A single display gives itself.
    return monitors.at((position + 1) % monitors.size()).index;
}

void OrloRemoteDesktopModel::nextMonitor() {
    if (const std::optional<int> next =
            nextMonitorIndex(m_controller->monitors(), m_controller->activeMonitorIndex())) {
        m_controller->switchMonitor(*next);
    }
}

void OrloRemoteDesktopModel::closeFromBar() {
    OrloHaptics::mediumImpact();
    // Must precede `disconnect`, or the PC would not hear that the button went up.
    releaseAllHeldButtons();
    m_shown = false; // the goodbye is said here, not again when the screen goes
    OrloDisplayAwake::current().setKeepAwake(false);
    m_controller->disconnect(true);
    Q_EMIT dismissRequested();
}

void OrloRemoteDesktopModel::retry() {
    m_controller->reconnect(m_lang);
}

void OrloRemoteDesktopModel::closeFromCard() {
    releaseAllHeldButtons();
    // Clearing the flag keeps a later `disappeared()` from disconnecting again with a goodbye;
    // this path passes false to ask for none.
    m_shown = false;
    OrloDisplayAwake::current().setKeepAwake(false);
    m_controller->disconnect(false);
    Q_EMIT dismissRequested();
}

// ---------------------------------------------------------------------------------------------
// Derived view state

bool OrloRemoteDesktopModel::showRibbon() const {
    return (m_showShortcuts || m_showKeyboard) && m_controller->isConnected();
}

bool OrloRemoteDesktopModel::showMouseBar() const {
    return m_controller->trackpadMode() && m_controller->isConnected() && !m_showKeyboard;
}

bool OrloRemoteDesktopModel::showCursorMarker() const {
    return m_controller->trackpadMode() && m_controller->isConnected();
}

bool OrloRemoteDesktopModel::showOverlay() const {
    return !m_controller->isConnected();
}

namespace {

// Shared by the live text and its reserve, so both have the same separators and differ only in
// digits.
QString connectedStatus(const QString &width, const QString &height, const QString &fps, const QString &rtt) {
    return QStringLiteral("%1×%2 · %3fps · %4ms").arg(width, height, fps, rtt);
}

// As many zeros as the figure has digits, and at least `digits`.
QString zerosFor(int value, int digits) {
    // `digits` is a minimum, not a cut: 60 with 3 gives "000", while 12000 with 4 gives "00000".
    // The explicit `qsizetype` is needed because the two arguments of `max` differ in type.
    return QString(std::max<qsizetype>(digits, QString::number(value).size()), QLatin1Char('0'));
}

} // namespace

QString OrloRemoteDesktopModel::statusPillText() const {
    const OrloRemoteSessionController &c = *m_controller;
    if (!c.isConnected()) {
        return t(QStringLiteral("Connecting"));
    }
    return connectedStatus(QString::number(c.streamWidth()), QString::number(c.streamHeight()),
                           QString::number(c.liveFps()), QString::number(c.rttMs()));
}

QString OrloRemoteDesktopModel::statusReserveFor(int width, int height, int fps, int rttMs) {
    // For 1920, 1080, 60 and 12 this is "0000×0000 · 000fps · 0000ms". It stays the same when the
    // rate moves to 120, so the reserved width does not jump.
    return connectedStatus(zerosFor(width, 4), zerosFor(height, 4), zerosFor(fps, 3), zerosFor(rttMs, 4));
}

QStringList OrloRemoteDesktopModel::statusPillReserve() const {
    const OrloRemoteSessionController &c = *m_controller;
    return {t(QStringLiteral("Connecting")),
            statusReserveFor(c.streamWidth(), c.streamHeight(), c.liveFps(), c.rttMs())};
}

QString OrloRemoteDesktopModel::collapsedPillText() const {
    return m_controller->isConnected() ? QStringLiteral("%1fps").arg(m_controller->liveFps())
                                       : QStringLiteral("PC");
}

bool OrloRemoteDesktopModel::showMonitorButton() const {
    return m_controller->monitors().size() >= 2;
}

QString OrloRemoteDesktopModel::monitorButtonLabel() const {
    // Shows the zero-based index counted from one: 0 becomes "M1". Widening to 64 bits first keeps
    // the addition from overflowing at the largest int.
    return QStringLiteral("M%1").arg(qint64(m_controller->activeMonitorIndex()) + 1);
}

bool OrloRemoteDesktopModel::showZoomResetButton() const {
    // The small margin over 1 keeps the button hidden for a zoom that is almost none; exactly 1.05
    // still hides it.
    return m_controller->zoomScale() > kZoomResetThreshold;
}

QString OrloRemoteDesktopModel::overlayContent() const {
    if (m_controller->isConnected()) {
        return QString();
    }
    if (m_controller->isConnecting()) {
        return QStringLiteral("connecting");
    }
    // With no link, no attempt running and no error, the content is empty although `showOverlay()`
    // is true, so QML must cope with an overlay that has no card.
    return m_controller->errorMessage() ? QStringLiteral("error") : QString();
}

QString OrloRemoteDesktopModel::overlayText() const {
    const QString content = overlayContent();
    if (content == QLatin1String("connecting")) {
        // The session's own status wins; the translated default fills in only while that status is
        // empty.
        return m_controller->statusMessage().isEmpty() ? t(QStringLiteral("Connecting to PC screen..."))
                                                       : m_controller->statusMessage();
    }
    if (content == QLatin1String("error")) {
        return m_controller->errorMessage().value_or(QString());
    }
    return QString();
}

QVariantList OrloRemoteDesktopModel::presetChips() const {
    QVariantList out;
    for (const OrloRemoteResPreset &p : OrloRemoteResPreset::allCases()) {
        out.append(QVariantMap{{QStringLiteral("raw"), p.rawValue()},
                               {QStringLiteral("label"), p.displayLabel(m_lang)},
                               {QStringLiteral("selected"), p == m_controller->resPreset()}});
    }
    return out;
}

QVariantList OrloRemoteDesktopModel::fpsChips() const {
    QVariantList out;
    for (int fps : kFpsChoices) {
        out.append(QVariantMap{{QStringLiteral("value"), fps},
                               {QStringLiteral("label"), QString::number(fps)},
                               {QStringLiteral("selected"), fps == m_controller->targetFps()}});
    }
    return out;
}

QVariantList OrloRemoteDesktopModel::bitrateChips() const {
    QVariantList out;
    for (int mbps : kBitrateChoices) {
        out.append(QVariantMap{{QStringLiteral("value"), mbps},
                               {QStringLiteral("label"), QStringLiteral("%1M").arg(mbps)},
                               {QStringLiteral("selected"), mbps == m_controller->targetBitrate()}});
    }
    return out;
}

QVariantList OrloRemoteDesktopModel::codecChips() const {
    QVariantList out;
    for (const QString &codec : {QStringLiteral("hevc"), QStringLiteral("h264")}) {
        out.append(QVariantMap{{QStringLiteral("value"), codec},
                               {QStringLiteral("label"), codec.toUpper()},
                               {QStringLiteral("selected"), codec == m_controller->targetCodec()}});
    }
    return out;
}

bool OrloRemoteDesktopModel::showMonitorSection() const {
    return m_controller->monitors().size() >= 2;
}

QVariantList OrloRemoteDesktopModel::monitorRows() const {
    QVariantList out;
    // With fewer than two displays there is nothing to choose, so the list is empty, in step with
    // the hidden section.
    if (!showMonitorSection()) {
        return out;
    }
    for (const OrloRemoteMonitorInfo &m : m_controller->monitors()) {
        out.append(QVariantMap{
            {QStringLiteral("index"), m.index},
            {QStringLiteral("text"),
             QStringLiteral("%1 (%2×%3 @ %4Hz)").arg(m.name).arg(m.width).arg(m.height).arg(m.hz)},
            {QStringLiteral("active"), m.index == m_controller->activeMonitorIndex()}});
    }
    return out;
}

void OrloRemoteDesktopModel::chooseMonitorFromSheet(int index) {
    m_controller->switchMonitor(index);
    setShowSettings(false);
}

void OrloRemoteDesktopModel::refreshKeyframeFromSheet() {
    m_controller->requestKeyframe();
    setShowSettings(false);
}

QPointF OrloRemoteDesktopModel::cursorMarkerPoint(QSizeF display, QSizeF stream, double zoom, QSizeF pan,
                                                  QPointF cursor) {
    // The floor of 1 avoids a division by zero while the stream size is still 0 or the item has no
    // size yet.
    const double bw = std::max(display.width(), 1.0);
    const double bh = std::max(display.height(), 1.0);
    const double sw = std::max(stream.width(), 1.0);
    const double sh = std::max(stream.height(), 1.0);
    // The smaller ratio fits the whole picture inside the display. A 2000×1000 stream in a
    // 1000×800 display gives min(0.5, 0.8) = 0.5, so a picture of 1000×500.
    const double s = std::min(bw / sw, bh / sh);
    const double fw = sw * s;
    const double fh = sh * s;
    // Starts at the display's centre, adds the pan, steps back half the zoomed picture to its top
    // left corner, then goes in by the cursor's fraction. In that display with no pan, zoom 1 and
    // cursor (0.25, 0.5), x is 500 - 500 + 250 = 250 and y is 400 - 250 + 250 = 400. The pan is in
    // display units and is not scaled by the zoom.
    return QPointF(display.width() / 2 + pan.width() - fw * zoom / 2 + fw * zoom * cursor.x(),
                   display.height() / 2 + pan.height() - fh * zoom / 2 + fh * zoom * cursor.y());
}

QPointF OrloRemoteDesktopModel::cursorMarkerPosition(double width, double height) const {
    const OrloRemoteSessionController &c = *m_controller;
    return cursorMarkerPoint(QSizeF(width, height), QSizeF(c.streamWidth(), c.streamHeight()), c.zoomScale(),
                             c.panOffset(), QPointF(c.cursorNx(), c.cursorNy()));
}
