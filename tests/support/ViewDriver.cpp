/*
 * Builds a QML view inside a real window, feeds it synthetic mouse and key events, and lets tests
 * look up its items and take pictures of it. Loading compiles a QML text, creates the root object,
 * hands it its starting properties before completion, then shows and sizes the window around it.
 * The engine and window are made on the first load and reused by later ones, while component and
 * view are replaced each time. Messages from the engine and from failed steps gather in one list,
 * which decides whether a load succeeded. Input helpers need a loaded view and finish by letting
 * events and a frame through.
 */
#include "ViewDriver.h"

#include "platform/OrloFileChooser.h"
#include "QmlErrorGuard.h"
#include "store/conversation/OrloImageProvider.h"
#include "store/OrloAppStore.h"
#include "ui/OrloQuickSetup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtMath>

namespace {

// Checks an item before its children, so with duplicate names the outer or earlier one wins. A
// null start gives null, which lets callers pass a view that was never loaded.
QQuickItem *findIn(QQuickItem *item, const QString &name) {
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findIn(child, name))
            return found;
    }
    return nullptr;
}

// Whether the view declares a property that can hold the value: a plain Item has a "palette" of its
// own (the Controls palette), which an OrloPalette must not be written into.
bool canTake(const QObject *obj, const QString &name, const QVariant &value) {
    const int index = obj->metaObject()->indexOfProperty(name.toUtf8().constData());
    if (index < 0)
        return false;
    // Two different QObject pointer types count as compatible: a store held as QObject* still fits
    // a property declared with a more derived class. Only the pointer kind is compared here, not
    // the class.
    const QMetaType type = obj->metaObject()->property(index).metaType();
    if (type == QMetaType::fromType<QVariant>() || type == value.metaType())
        return true;
    return (type.flags() & QMetaType::PointerToQObject) &&
           (value.metaType().flags() & QMetaType::PointerToQObject);
}

} // namespace

ViewDriver::ViewDriver(QObject *store)
    : m_store(store), m_palette(OrloPalette::lightPalette()), m_haptics(std::make_shared<OrloFakeHaptics>()) {
    OrloQuickSetup::apply();
    // A script error in the view fails the test, whenever it comes.
    QmlErrorGuard::install();
    OrloHaptics::setCurrent(m_haptics);
    // Views under test never open the desktop's file chooser; they get the in-window panel.
    OrloFileChooser::setPortalService(QString());
}

// The view goes first because its CppOwnership leaves deletion to the driver; deleting a null
// pointer does nothing. The engine goes last, since component and view were made with it, and
// while m_errors still exists for its warnings handler.
ViewDriver::~ViewDriver() {
    delete m_view.data();
    if (m_window && m_window->isVisible()) {
        // The scene graph frees the textures of the pictures the view showed at its next frame, which
        // the last test of a run never draws: draw it now, while the window is there.
        m_window->grabWindow();
    }
    m_component.reset();
    m_window.reset();
    m_engine.reset();
    OrloHaptics::setCurrent(nullptr);
}

// Takes effect at the next load; a view already shown changes only through setViewProperty.
void ViewDriver::setDark(bool dark) {
    m_palette = dark ? OrloPalette::darkPalette() : OrloPalette::lightPalette();
}

void ViewDriver::makeWindow() {
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        // Qt 6.4 does not look in the resource folder of the modules by itself.
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QObject::connect(m_engine.get(), &QQmlEngine::warnings, m_engine.get(),
                         [this](const QList<QQmlError> &warnings) {
                             for (const QQmlError &w : warnings)
                                 m_errors << w.toString();
                         });
        // Runs once, together with the engine, so the store must be set before the first load for
        // its images to be served.
        if (auto *store = qobject_cast<OrloAppStore *>(m_store.data()))
            OrloImageProvider::install(m_engine.get(), store);
    }
    if (!m_window) {
        m_window = std::make_unique<QQuickWindow>();
        m_window->setTitle(QStringLiteral("ViewDriver"));
    }
}

// The name is pasted in as a QML type, so an unknown one surfaces as a compile error in
// loadSource.
bool ViewDriver::load(const QString &component, const QVariantMap &props, QSize windowSize) {
    return loadSource(QStringLiteral("import QtQuick\nimport Ovalin\n%1 {}\n").arg(component).toUtf8(), props,
                      windowSize);
}

bool ViewDriver::loadSource(const QByteArray &qml, const QVariantMap &props, QSize windowSize) {
    makeWindow();
    // Success is judged by growth from here: with 2 old messages, a load that adds none still
    // passes, and a third one fails it. Warnings raised while the previous view is torn down count
    // too.
    const qsizetype errorsBefore = m_errors.size();
    delete m_view.data();
    m_component = std::make_unique<QQmlComponent>(m_engine.get());
    // The text is compiled as given; the URL is the base for relative names and the label in error
    // messages.
    m_component->setData(qml, QUrl(QStringLiteral("qrc:/ViewDriver/Host.qml")));
    if (m_component->isError()) {
        m_errors << m_component->errorString();
        return false;
    }
    // Creation is split in two so the object's declared properties can be inspected and filled
    // before bindings run and required properties are checked. completeCreate must follow.
    QObject *obj = m_component->beginCreate(m_engine->rootContext());
    if (!obj) {
        m_errors << m_component->errorString();
        return false;
    }
    const QString component = QString::fromLatin1(obj->metaObject()->className());
    QVariantMap initial;
    const QVariantMap standard{{QStringLiteral("store"), QVariant::fromValue(m_store.data())},
                               {QStringLiteral("palette"), QVariant::fromValue(m_palette)},
                               {QStringLiteral("lang"), m_lang}};
    for (auto it = standard.cbegin(); it != standard.cend(); ++it) {
        if (canTake(obj, it.key(), it.value()))
            initial.insert(it.key(), it.value());
    }
    bool ok = true;
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        // An undeclared extra property is reported and makes the result false, yet loading goes
        // on, so the view can still be looked at. Standard properties are skipped silently
        // instead.
        if (obj->metaObject()->indexOfProperty(it.key().toUtf8().constData()) < 0) {
            m_errors << QStringLiteral("%1 has no property \"%2\"").arg(component, it.key());
            ok = false;
        }
        // Inserted after the standard values, so a caller's "lang" of "ja" replaces the driver's
        // "en".
        initial.insert(it.key(), it.value());
    }
    m_component->setInitialProperties(obj, initial);
    m_component->completeCreate();
    if (m_component->isError())
        m_errors << m_component->errorString();
    // Keeps the QML garbage collector from deleting the view; the driver deletes it on the next
    // load or at its end.
    QQmlEngine::setObjectOwnership(obj, QQmlEngine::CppOwnership);
    m_view = qobject_cast<QQuickItem *>(obj);
    if (!m_view) {
        m_errors << QStringLiteral("%1 is not a visual item").arg(component);
        delete obj;
        return false;
    }

    m_view->setParentItem(m_window->contentItem());
    // Width and height fall back separately: a size of 300 by 0 keeps 300 and takes the implicit
    // height. An implicit 120.4 becomes 121, and 0 becomes 1.
    const int w = windowSize.width() > 0 ? windowSize.width() : qMax(1, qCeil(m_view->implicitWidth()));
    const int h = windowSize.height() > 0 ? windowSize.height() : qMax(1, qCeil(m_view->implicitHeight()));
    m_view->setPosition({0, 0});
    m_view->setSize(QSizeF(w, h));
    m_window->resize(w, h);
    m_window->setColor(m_palette.bgPrimary);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get())) {
        m_errors << QStringLiteral("the window was never exposed");
        return false;
    }
    // Activation is only waited for, up to a second; unlike exposure, missing it does not fail the
    // load.
    m_window->requestActivate();
    (void)QTest::qWaitForWindowActive(m_window.get(), 1000);
    settle();
    // A view that warns while loading (a binding to something undefined, a loop) does not count as loaded.
    return ok && !m_component->isError() && m_errors.size() == errorsBefore;
}

QString ViewDriver::errors() const {
    return m_errors.join(QLatin1Char('\n'));
}

void ViewDriver::clearErrors() {
    m_errors.clear();
}

void ViewDriver::setViewProperty(const char *name, const QVariant &value) {
    if (!m_view)
        return;
    // Remembered as well, so the window colour matches and later loads start with the same
    // palette. Other properties, "lang" included, change only the current view.
    if (qstrcmp(name, "palette") == 0 && value.metaType() == QMetaType::fromType<OrloPalette>()) {
        m_palette = value.value<OrloPalette>();
        if (m_window)
            m_window->setColor(m_palette.bgPrimary);
    }
    // Qt returns false for an undeclared name, so a misspelt property ends up in errors().
    if (!m_view->setProperty(name, value))
        m_errors << QStringLiteral("could not set \"%1\"").arg(QString::fromLatin1(name));
    settle();
}

QQuickItem *ViewDriver::find(const QString &objectName) const {
    if (QQuickItem *found = findIn(m_view, objectName))
        return found;
    // Popups (menus, dialogs) live in the window's overlay, beside the view.
    return m_window && m_view ? findIn(m_window->contentItem(), objectName) : nullptr;
}

QObject *ViewDriver::findObject(const QString &objectName) const {
    if (!m_view)
        return nullptr;
    if (QQuickItem *item = find(objectName))
        return item;
    // Reaches non-visual objects, such as timers or models, which are not in the item tree that
    // find() walks.
    return m_view->findChild<QObject *>(objectName);
}

// Mapping the centre through the scene takes scaling and rotation into account. An untransformed
// 40 by 20 item at (100, 50) gives (120, 60).
QPointF ViewDriver::centerOf(const QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

bool ViewDriver::click(const QString &objectName) {
    return click(find(objectName));
}

void ViewDriver::placeNow(QQuickItem *item) {
    for (QQuickItem *i = item; i; i = i->parentItem())
        i->ensurePolished();
}

bool ViewDriver::click(QQuickItem *item) {
    if (!item)
        return false;
    placeNow(item);
    // Checked after the layout pass, which may be what gives a new item its size. True means the
    // events were sent, not that this item received them: an item lying on top may take them.
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    clickAt(centerOf(item));
    return true;
}

void ViewDriver::clickAt(QPointF windowPos) {
    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, windowPos.toPoint());
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, windowPos.toPoint());
    settle();
}

bool ViewDriver::longPress(const QString &objectName, int holdMs) {
    QQuickItem *item = find(objectName);
    if (!item)
        return false;
    placeNow(item);
    if (!item->isVisible())
        return false;
    longPressAt(centerOf(item), holdMs);
    return true;
}

void ViewDriver::longPressAt(QPointF windowPos, int holdMs) {
    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, windowPos.toPoint());
    // The event loop runs between press and release, so the view's hold timers can fire.
    wait(holdMs);
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, windowPos.toPoint());
    settle();
}

void ViewDriver::drag(QPointF from, QPointF to, int steps, bool release) {
    steps = qMax(1, steps);
    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int i = 1; i <= steps; ++i) {
        // From (0, 0) to (120, 0) in 12 steps, each move advances 10 and the last lands exactly on
        // the target. Without release the button stays down, so a test can look at the view in
        // mid-drag and must release it itself.
        const QPointF p = from + (to - from) * (double(i) / steps);
        QTest::mouseMove(m_window.get(), p.toPoint(), 16);
    }
    if (release)
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, to.toPoint());
    settle();
}

void ViewDriver::type(const QString &text) {
    // One key event per code point, carrying its text, as a keyboard would send it.
    for (qsizetype i = 0; i < text.size();) {
        // A character outside the basic plane, such as an emoji, is two UTF-16 units and must
        // travel in one event; a lone surrogate goes alone.
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, len);
        i += len;
        int code = Qt::Key_unknown;
        // "a" gets the code of Key_A, while its text keeps the case. Characters beyond ASCII keep
        // Key_unknown and rely on their text, and a newline becomes Return with "\r".
        if (ch == QLatin1String("\n"))
            code = Qt::Key_Return;
        else if (len == 1 && ch.at(0).unicode() < 128 && ch.at(0).isPrint())
            code = ch.at(0).toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier,
                        code == Qt::Key_Return ? QStringLiteral("\r") : ch);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier,
                          code == Qt::Key_Return ? QStringLiteral("\r") : ch);
        QCoreApplication::sendEvent(m_window.get(), &press);
        QCoreApplication::sendEvent(m_window.get(), &release);
    }
    settle();
}

void ViewDriver::key(int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(m_window.get(), Qt::Key(key), modifiers);
    settle();
}

bool ViewDriver::focus(const QString &objectName) {
    QQuickItem *item = find(objectName);
    if (!item)
        return false;
    item->forceActiveFocus();
    settle();
    // Read after settling, so a view that moves the focus elsewhere in response gives false.
    return item->hasActiveFocus();
}

void ViewDriver::wait(int ms) {
    QTest::qWait(ms);
}

void ViewDriver::settle() {
    // Delivers queued work before the frame; the second pass handles what that frame queued. An
    // unexposed window draws nothing, so there is no wait for it.
    QCoreApplication::processEvents();
    if (m_window && m_window->isExposed()) {
        // One frame, so what was just changed is drawn before the next step looks at it.
        QTest::qWait(20);
    }
    QCoreApplication::processEvents();
}

QImage ViewDriver::grab() {
    // Before the first load there is no window, and the image is null.
    if (!m_window)
        return {};
    settle();
    return m_window->grabWindow();
}
