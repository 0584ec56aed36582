/*
 * Presents an input field to screen readers through a substitute item whose text is bullets while
 * the field is masked. The item reads the field's properties by name and connects to their notify
 * signals, so a change runs syncWithInput(), which sends text and caret events. The interface
 * object made by factory() answers queries by asking the item, which in turn asks the field, so it
 * holds no copy of the text. Focus that lands on the item is passed on to the field.
 */
#include "ui/kit/OrloMaskedTextAccessible.h"

#include "ui/kit/OrloAccessibleItem.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaProperty>
#include <QQmlProperty>
#include <QQuickWindow>

namespace {

constexpr QChar kMaskCharacter = QChar(0x2022); // a bullet, as the field shows

// A null input or an unknown property gives an invalid variant, which the callers' toInt(),
// toBool() and toString() turn into 0, false or an empty string.
QVariant inputProperty(const QQuickItem *input, const char *name) {
    return input ? input->property(name) : QVariant();
}

// The stand-in's interface: an editable text whose text is the field's mask.
class MaskedFieldAccessible : public QAccessibleObject,
                              public QAccessibleTextInterface,
                              public QAccessibleActionInterface {
public:
    explicit MaskedFieldAccessible(OrloMaskedTextAccessible *item) : QAccessibleObject(item) {}

    // The static cast holds because factory() checks the type before it builds this interface for
    // an object.
    OrloMaskedTextAccessible *item() const { return static_cast<OrloMaskedTextAccessible *>(object()); }

    void *interface_cast(QAccessible::InterfaceType type) override {
        // Each base class subobject has its own address, so the pointer must be cast to the exact
        // base before it turns into a void pointer; returning plain this would hand out the wrong
        // one.
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface *>(this);
        }
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface *>(this);
        }
        return QAccessibleObject::interface_cast(type);
    }

    QWindow *window() const override { return item()->window(); }
    QAccessibleInterface *parent() const override { return OrloAccessibleItem::parentOf(item()); }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text type) const override {
        switch (type) {
        case QAccessible::Name:
            return item()->accessibleName();
        case QAccessible::Value:
            return item()->text();
        default:
            return {};
        }
    }
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override {
        QAccessible::State s;
        const QQuickItem *input = item()->input();
        s.focusable = true;
        s.editable = true;
        s.selectableText = true;
        s.passwordEdit = item()->masked();
        s.focused = input && input->hasActiveFocus();
        s.readOnly = inputProperty(input, "readOnly").toBool();
        s.disabled = input && !input->isEnabled();
        s.invisible = !OrloAccessibleItem::isShown(item());
        return s;
    }
    QRect rect() const override { return OrloAccessibleItem::screenRect(item()); }

    // Text: the mask (or the shown text), its caret and selection.
    void selection(int index, int *start, int *end) const override {
        // Only selection 0 exists. Another index, or a selection whose start equals its end, is
        // reported as 0, 0.
        const auto [s, e] = item()->selection();
        *start = index == 0 && s != e ? s : 0;
        *end = index == 0 && s != e ? e : 0;
    }
    int selectionCount() const override {
        const auto [s, e] = item()->selection();
        return s != e ? 1 : 0;
    }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return item()->cursorPosition(); }
    void setCursorPosition(int position) override { item()->setCursorPosition(position); }
    QString text(int start, int end) const override {
        const QString t = item()->text();
        // Offsets are clamped rather than refused, and a negative end means the end of the text:
        // with five characters, (2, -1) gives the last three and (4, 2) gives an empty string.
        start = qBound(0, start, int(t.size()));
        end = end < 0 ? int(t.size()) : qBound(start, end, int(t.size()));
        return t.mid(start, end - start);
    }
    int characterCount() const override { return int(item()->text().size()); }
    QRect characterRect(int offset) const override {
        QQuickItem *input = item()->input();
        if (!input || !input->window()) {
            return {};
        }
        QRectF r;
        // Called by name because the field is known here only as a QQuickItem; one without this
        // method gives an empty rectangle. The offset needs no translation, since the mask has as
        // many bullets as the field's length.
        if (!QMetaObject::invokeMethod(input, "positionToRectangle", Q_RETURN_ARG(QRectF, r),
                                       Q_ARG(int, offset))) {
            return {};
        }
        const QRectF scene = input->mapRectToScene(r);
        return {input->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize()};
    }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override {
        *start = offset;
        *end = offset;
        return {};
    }

    // Actions: what a tap on the field does, focusing it.
    QStringList actionNames() const override { return {setFocusAction()}; }
    void doAction(const QString &name) override {
        if (name == setFocusAction() && item()->input()) {
            item()->input()->forceActiveFocus(Qt::OtherFocusReason);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// Null for any other class lets Qt go on to its other factories.
QAccessibleInterface *factory(const QString &, QObject *object) {
    if (auto *item = qobject_cast<OrloMaskedTextAccessible *>(object)) {
        return new MaskedFieldAccessible(item);
    }
    return nullptr;
}

} // namespace

OrloMaskedTextAccessible::OrloMaskedTextAccessible(QQuickItem *parent) : QQuickItem(parent) {
    QAccessible::installFactory(&factory);
    // Gives the focus on to the field when a screen reader or a Tab sets it here.
    setActiveFocusOnTab(false);
}

void OrloMaskedTextAccessible::setInput(QQuickItem *input) {
    if (m_input == input) {
        return;
    }
    // Without this the previous field's changes would go on calling syncWithInput() after it was
    // replaced.
    for (const QMetaObject::Connection &c : std::as_const(m_connections)) {
        disconnect(c);
    }
    m_connections.clear();
    m_input = input;
    if (m_input) {
        const QMetaObject *mo = m_input->metaObject();
        // The notify signals are found at run time as QMetaMethod values, so the receiver must be
        // one too. The lookup works only while syncWithInput() is declared as a slot under exactly
        // this signature.
        const QMetaMethod sync = metaObject()->method(metaObject()->indexOfSlot("syncWithInput()"));
        for (const char *name :
             {"text", "length", "echoMode", "cursorPosition", "selectionStart", "selectionEnd"}) {
            const int index = mo->indexOfProperty(name);
            // A field that lacks one of these properties, or its notify signal, is still accepted;
            // that one property is just not followed.
            if (index >= 0 && mo->property(index).hasNotifySignal()) {
                m_connections.append(connect(m_input, mo->property(index).notifySignal(), this, sync));
            }
        }
        m_connections.append(connect(m_input, &QQuickItem::activeFocusChanged, this,
                                     &OrloMaskedTextAccessible::inputFocusChanged));
        // While QML is still building this item the step is left to componentComplete().
        if (isComponentComplete()) {
            forgetInputInterface();
        }
    }
    // Taken before the signals go out, so the next syncWithInput() compares against the new field
    // and not against text of the old one.
    m_lastText = text();
    emit inputChanged();
    emit textChanged();
}

bool OrloMaskedTextAccessible::masked() const {
    // TextInput.Normal is 0; NoEcho, Password and PasswordEchoOnEdit all hide the text.
    return !m_input || inputProperty(m_input, "echoMode").toInt() != 0;
}

QString OrloMaskedTextAccessible::text() const {
    if (!m_input) {
        return {};
    }
    if (!masked()) {
        return inputProperty(m_input, "text").toString();
    }
    // Only the length is read on this path, not the text: a field with four characters gives four
    // bullets.
    return QString(inputProperty(m_input, "length").toInt(), kMaskCharacter);
}

int OrloMaskedTextAccessible::cursorPosition() const {
    return inputProperty(m_input, "cursorPosition").toInt();
}

void OrloMaskedTextAccessible::setCursorPosition(int position) {
    if (m_input) {
        m_input->setProperty("cursorPosition", position);
    }
}

std::pair<int, int> OrloMaskedTextAccessible::selection() const {
    return {inputProperty(m_input, "selectionStart").toInt(), inputProperty(m_input, "selectionEnd").toInt()};
}

QString OrloMaskedTextAccessible::accessibleName() const {
    // Accessible.name is an attached property, so it is looked up by its QML name, which needs the
    // QML context to resolve. The const cast is there because read() takes a non-const object;
    // nothing is changed.
    return QQmlProperty::read(const_cast<OrloMaskedTextAccessible *>(this), QStringLiteral("Accessible.name"),
                              qmlContext(this))
        .toString();
}

void OrloMaskedTextAccessible::componentComplete() {
    QQuickItem::componentComplete();
    forgetInputInterface();
}

void OrloMaskedTextAccessible::focusInEvent(QFocusEvent *event) {
    QQuickItem::focusInEvent(event);
    // Handing on the reason lets the field tell a Tab from a click, as if it had been focused
    // directly.
    if (m_input) {
        m_input->forceActiveFocus(event->reason());
    }
}

void OrloMaskedTextAccessible::forgetInputInterface() {
    if (!m_input) {
        return;
    }
    // The field must have no interface of its own: Qt's would give its text in clear. One made before
    // it was marked ignored (its Accessible properties announce it as they are made) is dropped.
    QQmlProperty::write(m_input, QStringLiteral("Accessible.ignored"), true, qmlContext(this));
    // (Also while no screen reader listens: the interface is made as the properties are, all the same.)
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_input)) {
        // Qt's accessibility cache owns the interface, so it is removed by id and the pointer is
        // not deleted here.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}

void OrloMaskedTextAccessible::syncWithInput() {
    const QString now = text();
    // One edit can change several of the followed properties and so lead here several times; only
    // the first call that sees the new text reports it. Replacing one masked character with
    // another leaves the mask equal and sends no text event.
    if (now != m_lastText) {
        // The stored text is updated before the signal, so a handler that leads back here finds
        // nothing new to report.
        const QString before = m_lastText;
        m_lastText = now;
        emit textChanged();
        if (QAccessible::isActive()) {
            // The update is reported as the whole old text replaced from offset 0, not as the part
            // that differs.
            QAccessibleTextUpdateEvent event(this, 0, before, now);
            QAccessible::updateAccessibility(&event);
        }
    }
    // Sent even when the text stayed the same, because caret and selection changes arrive through
    // this slot too.
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, cursorPosition());
        QAccessible::updateAccessibility(&event);
    }
}

void OrloMaskedTextAccessible::inputFocusChanged() {
    if (!QAccessible::isActive() || !m_input) {
        return;
    }
    // The event names which state bits flipped, not their new values, so gaining and losing focus
    // send the same one. The separate focus event follows only on a gain.
    QAccessible::State changed;
    changed.focused = true;
    QAccessibleStateChangeEvent state(this, changed);
    QAccessible::updateAccessibility(&state);
    if (m_input->hasActiveFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}
