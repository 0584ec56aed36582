// The side drawer driven like a finger would, over the real store paired with the fake PC: opening
// and closing, drags (also over the list), rows, the row menu and its dialogs, the header, the footer,
// the project filter and the PC scope bar.

#include "StoreRig.h"
#include "ViewDriver.h"

#include "platform/OrloFakeTimerSource.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace {

// The chat screen in small: a tap counter under the drawer, which spans the window.
const QByteArray kHost = R"(
import QtQuick
import Ovalin
Item {
    id: host
    property QtObject store
    property var palette
    property string lang
    property int chatTaps: 0
    property int qrPairs: 0
    property int settingsOpened: 0
    implicitWidth: 390
    implicitHeight: 780
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onClicked: host.chatTaps++ }
    OrloDrawerAndFlipView {
        objectName: "drawer"
        anchors.fill: parent
        store: host.store
        palette: host.palette
        lang: host.lang
        onOpenQrPair: host.qrPairs++
        onOpenSettings: host.settingsOpened++
    }
}
)";

// Follows the visual tree (childItems), not QObject ownership, so list delegates and popup
// contents are found under the item that shows them. Hidden items are included, parents come
// before their children, and a null root gives an empty list.
QList<QQuickItem *> allNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> out;
    if (!root)
        return out;
    if (root->objectName() == name)
        out << root;
    for (QQuickItem *child : root->childItems())
        out << allNamed(child, name);
    return out;
}

// Popups (the menu, the dialogs) live in the window's overlay, outside the view.
QQuickItem *inWindow(ViewDriver &d, const QString &name) {
    // A visible item wins over hidden ones of the same name. If none is visible the first hidden
    // one is returned, so a non-null result does not yet mean that it is on screen.
    const auto found = allNamed(d.window()->contentItem(), name);
    for (QQuickItem *item : found) {
        if (item->isVisible())
            return item;
    }
    return found.isEmpty() ? nullptr : found.first();
}

// A popup's items leave the window while it is closed.
bool shownInWindow(ViewDriver &d, const QString &name) {
    QQuickItem *item = inWindow(d, name);
    return item && item->isVisible();
}

} // namespace

// A test usually calls openView(), then setOpen(true), then acts through the ViewDriver and checks
// three places: the drawer's QML properties, the store, and the requests the fake PC recorded.
// Slides and popups are waited for by condition; delayed signals come from the fake timers.
class tst_OrloDrawerAndFlipView : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreRig> rig;
    // Built over the rig's store, so it has to be destroyed before the rig.
    std::unique_ptr<ViewDriver> d;
    std::shared_ptr<OrloFakeTimerSource> timers;
    // Not owned: it points into the loaded view, so it may be used only after openView() has
    // succeeded in the same test.
    QObject *drawer = nullptr;

    QString t(const char *key) const { return OrloI18n::t(QString::fromUtf8(key), QStringLiteral("en")); }

    // Loads the host scene over the rig's store; the drawer starts closed. When loading fails d is
    // kept, so its errors can still be read.
    bool openView(const QString &lang = QStringLiteral("en")) {
        d = std::make_unique<ViewDriver>(&rig->store());
        d->setLang(lang);
        if (!d->loadSource(kHost))
            return false;
        drawer = d->findObject(QStringLiteral("drawer"));
        return drawer != nullptr;
    }
    // Sets the property directly, without a gesture, then waits for the slide to end. A QVERIFY
    // that fails in here returns from this helper alone: the test is marked failed but its next
    // lines still run.
    void setOpen(bool open) {
        drawer->setProperty("isOpen", open);
        QVERIFY(open ? restsOpen() : restsClosed());
    }
    // The panel comes to rest: open at the window's edge with no drag left, or closed and hidden. (On a
    // busy machine its slide takes as many frames as it needs: a fixed pause judged it half-way.)
    bool restsOpen() const {
        // qWaitFor keeps the event loop running while it polls, so the animation moves on. It
        // returns false when its timeout passes first.
        return QTest::qWaitFor([this] {
            QQuickItem *p = panel();
            return isOpen() && p && p->isVisible() && qFuzzyIsNull(p->x()) &&
                   qFuzzyIsNull(drawer->property("dragOffsetX").toDouble());
        });
    }
    bool restsClosed() const {
        return QTest::qWaitFor([this] {
            // A panel that does not exist counts as closed, the same as a hidden one.
            QQuickItem *p = panel();
            return !isOpen() && (!p || !p->isVisible()) &&
                   qFuzzyIsNull(drawer->property("dragOffsetX").toDouble());
        });
    }
    // A menu or dialog (named by its object name) has finished opening, or is closed.
    bool popupOpened(const char *name) const {
        return QTest::qWaitFor([this, name] {
            // A popup is a QObject and not an item, so it is looked up by ownership instead of
            // through allNamed(). Its "opened" turns true only after the enter transition, when
            // its entries can be clicked.
            QObject *popup = d->view()->findChild<QObject *>(QLatin1String(name));
            return popup && popup->property("opened").toBool();
        });
    }
    bool popupClosed(const char *name) const {
        return QTest::qWaitFor([this, name] {
            QObject *popup = d->view()->findChild<QObject *>(QLatin1String(name));
            // "visible" stays true through the exit transition, so this waits for the real end. A
            // popup that cannot be found is not taken as closed: the wait runs out and gives
            // false.
            return popup && !popup->property("visible").toBool();
        });
    }
    bool isOpen() const { return drawer->property("isOpen").toBool(); }
    QQuickItem *panel() const { return d->find(QStringLiteral("drawerPanel")); }

    // Null when the conversation is filtered out, archived, deleted, or has no visible row at the
    // moment, so callers check the result or use its absence as the expected outcome.
    QQuickItem *row(const QString &cid) const {
        for (QQuickItem *item : allNamed(d->view(), QStringLiteral("conversationRow"))) {
            if (item->property("cid").toString() == cid && item->isVisible())
                return item;
        }
        return nullptr;
    }
    QStringList shownCids() const {
        QList<QQuickItem *> rows = allNamed(d->view(), QStringLiteral("conversationRow"));
        // The order of child items in a list view need not be the order on screen, so rows are
        // sorted by their scene position to give the ids from top to bottom.
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        QStringList out;
        for (QQuickItem *r : rows) {
            if (r->isVisible())
                out << r->property("cid").toString();
        }
        return out;
    }
    // Counts since the last clearRequests(). init() clears after start-up, so a count of 0 means
    // that the test's own actions sent nothing.
    int requests(const QString &op) const {
        return int(rig->pc().requestsTo(QStringLiteral("/api/orlo/conversations/") + op).size());
    }
    // Needs at least one recorded request, as constLast() on an empty list is not allowed. Sending
    // is asynchronous, so wait for the request before calling this.
    QJsonObject lastBody(const QString &op) const {
        return rig->pc().requestsTo(QStringLiteral("/api/orlo/conversations/") + op).constLast().json();
    }
    bool openMenuOn(const QString &cid) {
        QQuickItem *r = row(cid);
        if (!r)
            return false;
        d->longPressAt(ViewDriver::centerOf(r) - QPointF(60, 0));
        // True only when the menu has finished opening and its rename entry is visible, so a test
        // can go straight on to chooseMenu().
        return popupOpened("conversationRowMenu") && shownInWindow(*d, QStringLiteral("rowMenu_rename"));
    }
    // The action is the end of the entry's object name: "pin" clicks rowMenu_pin. It returns after
    // the menu has closed, so a dialog opened by the entry is not mixed up with the menu.
    bool chooseMenu(const QString &action) {
        QQuickItem *item = inWindow(*d, QStringLiteral("rowMenu_") + action);
        if (!item || !item->isVisible())
            return false;
        d->click(item);
        return popupClosed("conversationRowMenu");
    }

private slots:
    void init() {
        timers = std::make_shared<OrloFakeTimerSource>();
        // Installed before the view is built, so the drawer's delayed signals run on fake time.
        OrloTimerSource::setForViews(timers);
        rig = std::make_unique<StoreRig>(StoreRig::Options{.projects = true});
        QVERIFY(rig->ready());
        // Getting ready already talks to the fake PC; dropping those requests lets the tests count
        // from zero.
        rig->pc().clearRequests();
    }
    void cleanup() {
        // The errors are copied before the view goes and judged last: a failing QVERIFY2 returns
        // at once and would otherwise skip the teardown below.
        const QString errors = d ? d->errors() : QString();
        d.reset();
        rig.reset();
        OrloTimerSource::setForViews(nullptr);
        QVERIFY2(errors.isEmpty(), qPrintable(errors)); // QML said nothing
    }

    // The host lays the drawer out only after it is built (a window's content starts at no size, as the
    // program's window does) and then resizes it: nothing warns on the way (a binding loop in its
    // dialogs would).
    void laidOutLateAndResizedWithoutWarnings() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        // From no size to a phone, then to a size too small for the dialogs' content, then to a
        // wide window. The pause after each lets the bindings and layouts settle, so that a
        // warning has time to show.
        for (const QSizeF size : {QSizeF(0, 0), QSizeF(390, 780), QSizeF(20, 30), QSizeF(600, 400)}) {
            d->view()->setSize(size);
            ViewDriver::wait(50);
        }
        QVERIFY2(d->errors().isEmpty(), qPrintable(d->errors()));
    }

    // Closed, the panel stays hidden however the screen is laid out: the slide to its new closed place
    // must not show it (unseen at no opacity, but its glass would make its blurred picture meanwhile).
    void closedPanelStaysHiddenThroughResizes() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        for (const QSizeF size : {QSizeF(0, 0), QSizeF(390, 780), QSizeF(600, 400), QSizeF(300, 600)}) {
            d->view()->setSize(size);
            // Six looks 60 ms apart cover about 360 ms after each resize, so a panel shown only
            // during the slide is caught too, not just one left visible at the end.
            for (int i = 0; i < 6; ++i) {
                QVERIFY(!panel()->isVisible());
                ViewDriver::wait(60);
            }
        }
        setOpen(true);
        QVERIFY(panel()->isVisible());
        setOpen(false);
        QVERIFY(!panel()->isVisible());
    }

    // The panel's content is made when the drawer first opens, at once (its rows are there in the same
    // turn), and kept: closing and opening again shows the same list.
    void listMadeAtFirstOpeningAndKept() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        // Before the first opening neither the list nor the front face exists; find() returns null
        // for both.
        QVERIFY(!d->find(QStringLiteral("drawerList")));
        QVERIFY(!d->find(QStringLiteral("sessionsFrontFace")));
        setOpen(true);
        QQuickItem *list = d->find(QStringLiteral("drawerList"));
        QVERIFY(list);
        QVERIFY(list->property("count").toInt() > 0);
        setOpen(false);
        QVERIFY(!panel()->isVisible());
        // Compares pointers: it must be the same list object, not a new one with equal rows.
        QCOMPARE(d->find(QStringLiteral("drawerList")), list);
        setOpen(true);
        QCOMPARE(d->find(QStringLiteral("drawerList")), list);
        QVERIFY(panel()->isVisible());
    }

    void closedLetsEveryTouchThrough() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        QVERIFY(!isOpen());
        // Over where the panel and the scrim would be.
        d->clickAt({100, 300});
        // The panel is 0.85 of 390 = 331.5 wide, so x = 100 lies where it would be and x = 370
        // where the scrim would be. Both taps must reach the host's counter.
        d->clickAt({370, 300});
        QCOMPARE(d->view()->property("chatTaps").toInt(), 2);
        // Either is enough to let touches through: a hidden panel or a disabled one.
        QVERIFY(!panel()->isVisible() || !panel()->isEnabled());
        QCOMPARE(requests("select"), 0);
    }

    void scrimClosesPanelDoesNot() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        setOpen(true);
        QCOMPARE(panel()->width(), 331.5); // 0.85 of 390
        QCOMPARE(panel()->x(), 0.0);
        d->click(QStringLiteral("drawerTitle"));
        QVERIFY(isOpen());
        // x = 375 is right of the panel's edge at 331.5, so this hits the scrim. The drawer counts
        // as closed at once, while the panel is still sliding out, and the chat below does not get
        // the tap.
        d->clickAt({375, 400});
        QVERIFY(!isOpen());
        QCOMPARE(d->view()->property("chatTaps").toInt(), 0);
        QVERIFY(restsClosed());
    }

    // The open drawer keeps the other buttons too: a right or middle click over its empty part or the
    // scrim reaches nothing under it.
    void openDrawerKeepsEveryButton() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        setOpen(true);
        for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
            QTest::mouseClick(d->window(), button, {}, QPoint(150, 700)); // the panel, below its list
            QVERIFY(isOpen());
            QTest::mouseClick(d->window(), button, {}, QPoint(375, 400)); // the scrim
            QCOMPARE(d->view()->property("chatTaps").toInt(), 0);
            // Whether such a click on the scrim closes the drawer is left open here, so it is
            // opened again for the next button.
            setOpen(true);
        }
    }

    void dragRules_data() {
        QTest::addColumn<QPointF>("move");
        QTest::addColumn<double>("offsetWhileHeld");
        QTest::addColumn<bool>("closes");
        // While a drag is accepted the panel follows the whole finger path, with no start distance
        // taken off: 60 px left gives exactly -60. That is too short to close on release, while
        // 100 px is enough.
        QTest::newRow("60 left, 10 down: follows, springs back") << QPointF(-60, 10) << -60.0 << false;
        QTest::newRow("100 left, 20 down: closes") << QPointF(-100, 20) << -100.0 << true;
        // As long to the left as the closing drag, but too steep: 75 down against 100 left is not
        // taken as sideways, so the offset stays 0.
        QTest::newRow("100 left, 75 down: stays") << QPointF(-100, 75) << 0.0 << false;
        // Below the distance at which a drag starts, so the panel does not move at all.
        QTest::newRow("12 left: nothing") << QPointF(-12, 0) << 0.0 << false;
        QTest::newRow("rightward: nothing") << QPointF(80, 0) << 0.0 << false;
    }
    void dragRules() {
        QFETCH(QPointF, move);
        QFETCH(double, offsetWhileHeld);
        QFETCH(bool, closes);
        QVERIFY2(openView(), qPrintable(d->errors()));
        setOpen(true);
        // On the header, away from the list.
        const QPointF from = ViewDriver::centerOf(d->find(QStringLiteral("drawerTitle"))) + QPointF(120, 0);
        // The last argument keeps the button pressed, so the offset can be read in mid-drag; the
        // release is sent separately below.
        d->drag(from, from + move, 12, false);
        QCOMPARE(drawer->property("dragOffsetX").toDouble(), offsetWhileHeld);
        // The panel may go left of its open place but never right of it.
        QCOMPARE(panel()->x(), qMin(offsetWhileHeld, 0.0));
        QTest::mouseRelease(d->window(), Qt::LeftButton, Qt::NoModifier, (from + move).toPoint());
        // The release starts a slide, either out or back to the edge, so the end state is waited
        // for before it is compared.
        QVERIFY(closes ? restsClosed() : restsOpen());
        QCOMPARE(isOpen(), !closes);
        QCOMPARE(drawer->property("dragOffsetX").toDouble(), 0.0);
        if (!closes)
            QCOMPARE(panel()->x(), 0.0);
    }

    void dragTurningSteepKeepsLastOffset() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        setOpen(true);
        const QPointF from = ViewDriver::centerOf(d->find(QStringLiteral("drawerTitle"))) + QPointF(120, 0);
        d->drag(from, from + QPointF(-50, 0), 8, false);
        QCOMPARE(drawer->property("dragOffsetX").toDouble(), -50.0);
        // Eight moves of 15 px bring the finger 120 px down while x stays at -50. The whole path
        // is now steeper than it is wide, yet the offset must stay at -50 and not jump back to 0;
        // on release it springs open because 50 px is too short to close.
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(d->window(), (from + QPointF(-50, 15.0 * i)).toPoint(), 16);
        QCOMPARE(drawer->property("dragOffsetX").toDouble(), -50.0);
        QTest::mouseRelease(d->window(), Qt::LeftButton, Qt::NoModifier,
                            (from + QPointF(-50, 120)).toPoint());
        QVERIFY(restsOpen());
    }

    void dragOverTheListClosesAndVerticalStillScrolls() {
        // Thirty more conversations make the list longer than the panel, so that it can scroll.
        for (int i = 0; i < 30; ++i) {
            rig->conversation().putConversation({QStringLiteral("x%1").arg(i),
                                                 QStringLiteral("Extra %1").arg(i),
                                                 "",
                                                 "",
                                                 false,
                                                 false,
                                                 false,
                                                 0,
                                                 double(i * 60),
                                                 {}});
        }
        // The fake PC got the rows directly, so the store has to fetch them before the view opens.
        // The requests of that fetch are dropped after it.
        QVERIFY(rig->reloadConversations());
        rig->pc().clearRequests();
        QVERIFY2(openView(), qPrintable(d->errors()));
        setOpen(true);
        auto *list = d->find(QStringLiteral("drawerList"));
        QVERIFY(list);
        const QPointF middle = ViewDriver::centerOf(list);
        d->drag(middle, middle + QPointF(0, -250), 15);
        // A press on a list still gliding only stops it; wait until it rests.
        QTRY_VERIFY(!list->property("moving").toBool());
        // Well below the 250 px dragged, which leaves room for the part of the path used up before
        // the list starts to move.
        QVERIFY(list->property("contentY").toDouble() > 100);
        QVERIFY(isOpen());
        QCOMPARE(panel()->x(), 0.0);
        QCOMPARE(requests("select"), 0);

        // A sideways drag that starts on a row closes the drawer and selects nothing.
        d->drag(middle, middle + QPointF(-140, 10), 14);
        QVERIFY(restsClosed());
        QCOMPARE(requests("select"), 0);
        // Neither the scroll nor the closing drag gives a haptic.
        QCOMPARE(d->haptics().impacts.size(), 0);
    }

    // The panel's empty part (below the last row, with pinned conversations only) takes the drag to
    // close like a row does; a tap there neither closes the drawer nor reaches the chat under it.
    void dragFromThePanelsEmptyPartCloses() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        // Set before opening, so that only the few pinned rows are listed and free space is left
        // below them.
        drawer->setProperty("pinnedOnlyFilter", true);
        setOpen(true);
        QQuickItem *list = d->find(QStringLiteral("drawerList"));
        QVERIFY(list);
        // Starts at the top of the list, so the search gives a usable value even with no visible
        // row; each visible row can only push it further down.
        double lowest = list->mapToScene(QPointF(0, 0)).y();
        for (QQuickItem *r : allNamed(d->view(), QStringLiteral("conversationRow"))) {
            if (r->isVisible())
                lowest = qMax(lowest, r->mapToScene(QPointF(0, r->height())).y());
        }
        const double listBottom = list->mapToScene(QPointF(0, list->height())).y();
        // Guards the test itself: with more than 120 px free, the point chosen halfway down is
        // over 60 px away from the last row.
        QVERIFY2(listBottom - lowest > 120, "no empty part under the rows");
        // At 0.6 of the panel's width, x is about 199, so even the 140 px drag to the left ends
        // inside the panel.
        const QPointF empty(panel()->width() * 0.6, (lowest + listBottom) / 2);

        d->clickAt(empty);
        // Gives a close caused by the tap time to happen before the drawer is checked.
        ViewDriver::wait(300);
        QVERIFY(isOpen());
        QCOMPARE(d->view()->property("chatTaps").toInt(), 0);

        d->drag(empty, empty + QPointF(-60, 6), 12, false);
        QCOMPARE(drawer->property("dragOffsetX").toDouble(), -60.0);
        QCOMPARE(panel()->x(), -60.0);
        QTest::mouseRelease(d->window(), Qt::LeftButton, Qt::NoModifier, (empty + QPointF(-60, 6)).toPoint());
        QVERIFY(restsOpen());
        QCOMPARE(panel()->x(), 0.0);

        // The same start point and direction as the held drag above, but long enough to close.
        d->drag(empty, empty + QPointF(-140, 10), 14);
        QVERIFY(restsClosed());
        QCOMPARE(d->view()->property("chatTaps").toInt(), 0);
        QCOMPARE(requests("select"), 0);
    }

    void rowTapSelectsAndCloses() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        setOpen(true);
        QVERIFY(row(QStringLiteral("p3")));
        d->click(row(QStringLiteral("p3")));
        // The drawer closes and the store switches within the click itself; the request to the PC
        // follows later and is waited for.
        QVERIFY(!isOpen());
        QCOMPARE(rig->store().activeCid(), QStringLiteral("p3"));
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/conversations/select")));
        QCOMPARE(lastBody("select").value("cid").toString(), QStringLiteral("p3"));
        QCOMPARE(d->haptics().impacts, QList<OrloHaptics::Impact>{OrloHaptics::Impact::Light});
    }

    // A long press opens the menu only: the row is not selected and the drawer stays open.
    void longPressOpensMenuWithoutSelecting() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        setOpen(true);
        const QString before = rig->store().activeCid();
        QVERIFY(openMenuOn(QStringLiteral("p3")));
        // Leaves time for a late tap from the finger's release, which would select the row and
        // close the drawer.
        ViewDriver::wait(150);
        QVERIFY(isOpen());
        QCOMPARE(rig->store().activeCid(), before);
        QCOMPARE(requests("select"), 0);
        QVERIFY(d->haptics().impacts.isEmpty());
        // Unpinned and unstarred: "Pin" and "Star"; a real id: Delete offered.
        QCOMPARE(inWindow(*d, "rowMenu_pin")->property("text").toString(), QStringLiteral("Pin"));
        QCOMPARE(inWindow(*d, "rowMenu_star")->property("text").toString(), QStringLiteral("Star"));
        QVERIFY(inWindow(*d, "rowMenu_delete"));
    }

    void menuPinStarArchive() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        setOpen(true);
        QVERIFY(openMenuOn(QStringLiteral("p3")));
        QVERIFY(chooseMenu(QStringLiteral("pin")));
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/conversations/pin")));
        QCOMPARE(lastBody("pin").value("pinned").toBool(), true);
        QCOMPARE(d->haptics().impacts, QList<OrloHaptics::Impact>{OrloHaptics::Impact::Medium});
        // Waits until the store knows about the pin, because the menu opened on p3 further down
        // must then say "Unpin".
        QTRY_VERIFY(rig->store().pinnedCids.contains(QStringLiteral("p3")));

        QVERIFY(openMenuOn(QStringLiteral("p2"))); // starred already
        QCOMPARE(inWindow(*d, "rowMenu_star")->property("text").toString(), QStringLiteral("Unstar"));
        QVERIFY(chooseMenu(QStringLiteral("star")));
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/conversations/star")));
        // The body carries the wanted state and not a toggle: p2 was starred, so false is sent.
        QCOMPARE(lastBody("star").value("starred").toBool(), false);
        QCOMPARE(lastBody("star").value("cid").toString(), QStringLiteral("p2"));

        QVERIFY(openMenuOn(QStringLiteral("p3")));
        QCOMPARE(inWindow(*d, "rowMenu_pin")->property("text").toString(), QStringLiteral("Unpin"));
        QVERIFY(chooseMenu(QStringLiteral("archive")));
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/conversations/archive")));
        QCOMPARE(lastBody("archive").value("archived").toBool(), true);
        QCOMPARE(lastBody("archive").value("cid").toString(), QStringLiteral("p3"));
        // The archived row leaves the list by itself while the drawer stays open.
        QTRY_VERIFY(!row(QStringLiteral("p3")));
        QVERIFY(isOpen());
        // The whole history in order: Medium for the pin, then Light for the unstar and Light for
        // the archive. Opening the menu three times added nothing.
        QCOMPARE(d->haptics().impacts,
                 (QList<OrloHaptics::Impact>{OrloHaptics::Impact::Medium, OrloHaptics::Impact::Light,
                                             OrloHaptics::Impact::Light}));

        // The row's own pin button does the menu's pin: p1 is pinned, so it unpins.
        d->click(allNamed(row(QStringLiteral("p1")), QStringLiteral("conversationPinButton")).value(0));
        // One pin request is already recorded, so it waits for a second one; otherwise lastBody()
        // could still return the body for p3.
        QVERIFY(rig->pc().waitForRequestCount(QStringLiteral("/api/orlo/conversations/pin"), 2));
        QCOMPARE(lastBody("pin").value("cid").toString(), QStringLiteral("p1"));
        QCOMPARE(lastBody("pin").value("pinned").toBool(), false);
        QCOMPARE(requests("select"), 0);
    }

    void renameDialog() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        setOpen(true);
        QVERIFY(openMenuOn(QStringLiteral("p3")));
        QVERIFY(chooseMenu(QStringLiteral("rename")));
        QQuickItem *field = inWindow(*d, QStringLiteral("renameField"));
        QVERIFY(field && field->isVisible());
        QCOMPARE(field->property("text").toString(), QStringLiteral("Landing page copy"));
        // The drawer keeps the draft in a property of its own, filled with the current title when
        // the dialog opens.
        QCOMPARE(drawer->property("renameDraft").toString(), QStringLiteral("Landing page copy"));

        // Spaces only: Save is off; Return closes and renames nothing.
        field->forceActiveFocus();
        // With the old title selected, typing replaces it instead of adding to it.
        QMetaObject::invokeMethod(field, "selectAll");
        d->type(QStringLiteral("   "));
        QVERIFY(!inWindow(*d, QStringLiteral("renameSave"))->isEnabled());
        d->key(Qt::Key_Return);
        QVERIFY(popupClosed("renameDialog"));
        // A cleared QML property can come back as a null or as an invalid variant; both mean that
        // no conversation is being renamed.
        QVERIFY(drawer->property("renameTargetConv").isNull() ||
                !drawer->property("renameTargetConv").isValid());
        QCOMPARE(requests("rename"), 0);

        // Escape is the system dismissal.
        QVERIFY(openMenuOn(QStringLiteral("p3")));
        QVERIFY(chooseMenu(QStringLiteral("rename")));
        d->key(Qt::Key_Escape);
        QVERIFY(popupClosed("renameDialog"));
        QVERIFY(!shownInWindow(*d, QStringLiteral("renameField")));
        QVERIFY(drawer->property("renameTargetConv").value<QVariant>().isNull());

        // A real title is sent trimmed.
        QVERIFY(openMenuOn(QStringLiteral("p3")));
        QVERIFY(chooseMenu(QStringLiteral("rename")));
        field = inWindow(*d, QStringLiteral("renameField"));
        field->forceActiveFocus();
        QMetaObject::invokeMethod(field, "selectAll");
        d->type(QStringLiteral("  Hero copy  "));
        // Surrounding spaces do not turn Save off as long as something else is left: "  Hero copy
        // " is sent as "Hero copy".
        QVERIFY(inWindow(*d, QStringLiteral("renameSave"))->isEnabled());
        d->click(inWindow(*d, QStringLiteral("renameSave")));
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/conversations/rename")));
        QCOMPARE(lastBody("rename").value("title").toString(), QStringLiteral("Hero copy"));
        QCOMPARE(lastBody("rename").value("cid").toString(), QStringLiteral("p3"));
        QVERIFY(popupClosed("renameDialog"));
        QVERIFY(!shownInWindow(*d, QStringLiteral("renameField")));
        // The row may be gone for a moment while the list takes in the new title, so it is looked
        // up again on every try and a missing row reads as an empty string.
        QTRY_COMPARE(row(QStringLiteral("p3")) ? allNamed(row(QStringLiteral("p3")), "conversationTitle")
                                                     .value(0)
                                                     ->property("text")
                                                     .toString()
                                               : QString(),
                     QStringLiteral("Hero copy"));
    }

    void deleteConfirmation() {
        // Opened in Vietnamese, so the test also covers the drawer passing its language on to the
        // menu and the dialog, with the conversation's title set into the translated sentence.
        QVERIFY2(openView(QStringLiteral("vi")), qPrintable(d->errors()));
        setOpen(true);
        QVERIFY(openMenuOn(QStringLiteral("p3")));
        QCOMPARE(inWindow(*d, "rowMenu_delete")->property("text").toString(),
                 QStringLiteral("Xóa vĩnh viễn"));
        QVERIFY(chooseMenu(QStringLiteral("delete")));
        QQuickItem *message = inWindow(*d, QStringLiteral("deleteMessage"));
        QVERIFY(message && message->isVisible());
        QCOMPARE(
            message->property("text").toString(),
            QStringLiteral("Phiên \"Landing page copy\" sẽ bị xóa vĩnh viễn khỏi Antigravity và không thể "
                           "khôi phục."));
        d->click(inWindow(*d, QStringLiteral("deleteCancel")));
        QVERIFY(popupClosed("deleteDialog"));
        // Cancel closes the dialog without a request; the second round through the same menu is
        // the one that deletes.
        QCOMPARE(requests("delete"), 0);
        QVERIFY(!shownInWindow(*d, QStringLiteral("deleteMessage")));

        QVERIFY(openMenuOn(QStringLiteral("p3")));
        QVERIFY(chooseMenu(QStringLiteral("delete")));
        d->click(inWindow(*d, QStringLiteral("deleteConfirm")));
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/conversations/delete")));
        QCOMPARE(lastBody("delete").value("cid").toString(), QStringLiteral("p3"));
        QTRY_VERIFY(!row(QStringLiteral("p3")));
        QVERIFY(isOpen());
    }

    void headerButtons() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        setOpen(true);
        QVERIFY(shownCids().size() > 2);
        QStringList pinned;
        // The expected ids are taken in the store's order and later compared with the rows from
        // top to bottom, so the filter must keep the order as well as the choice.
        for (const OrloConversation &c : rig->store().conversations()) {
            if (c.pinned)
                pinned << c.cid;
        }
        QCOMPARE(pinned.size(), 2);
        d->click(QStringLiteral("drawerPinnedOnly"));
        ViewDriver::wait(100);
        QCOMPARE(shownCids(), pinned);
        d->click(QStringLiteral("drawerPinnedOnly"));
        ViewDriver::wait(100);
        QVERIFY(shownCids().size() > 2);

        rig->pc().clearRequests();
        d->click(QStringLiteral("drawerRefresh"));
        d->click(QStringLiteral("drawerRefresh"));
        // Each tap adds a full turn of 360 degrees, also while the last one is still spinning: two
        // taps give 720. Both taps also send their own request.
        QCOMPARE(drawer->property("refreshSpinDegrees").toDouble(), 720.0);
        QVERIFY(rig->pc().waitForRequestCount(QStringLiteral("/api/orlo/conversations"), 2));

        d->click(QStringLiteral("drawerClose"));
        QVERIFY(!isOpen());
        // Two taps on the pinned filter, two on refresh and one on close make five.
        QCOMPARE(d->haptics().count(OrloHaptics::Impact::Light), 5);
    }

    void newConversationAndSettingsFooter() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        setOpen(true);
        d->click(QStringLiteral("drawerNewConversation"));
        // Closes at once, without waiting for the PC to answer the request for a new conversation.
        QVERIFY(!isOpen());
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/conversations/new")));
        QCOMPARE(d->haptics().impacts, QList<OrloHaptics::Impact>{OrloHaptics::Impact::Medium});

        setOpen(true);
        QCOMPARE(d->find(QStringLiteral("drawerVersion"))->property("text").toString(),
                 QStringLiteral("v") + OrloAppStore::appVersion());
        d->click(QStringLiteral("drawerSettings"));
        QVERIFY(!isOpen());
        // Settings open a moment after the drawer closes: nothing yet at 0.23 s, opened once by
        // 0.23 + 0.02 = 0.25 s.
        timers->advance(0.23);
        QCOMPARE(d->view()->property("settingsOpened").toInt(), 0);
        timers->advance(0.02);
        QCOMPARE(d->view()->property("settingsOpened").toInt(), 1);
    }

    void projectFilterAndEmptyState() {
        QVERIFY2(openView(), qPrintable(d->errors()));
        setOpen(true);
        QVERIFY(d->find(QStringLiteral("projectFilterBar"))->isVisible());
        QVERIFY(d->click(QStringLiteral("chip_website")));
        ViewDriver::wait(100);
        QCOMPARE(drawer->property("selectedProjectFilter").toString(), QStringLiteral("website"));
        QCOMPARE(shownCids(), QStringList{"p3"});
        // Choosing a chip gives a selection haptic, counted apart from the impacts of the buttons.
        QCOMPARE(d->haptics().selections, 1);
        // Tapping the chip in force: nothing.
        QVERIFY(d->click(QStringLiteral("chip_website")));
        QCOMPARE(d->haptics().selections, 1);

        // Pinned only within the project: nothing pinned there.
        d->click(QStringLiteral("drawerPinnedOnly"));
        ViewDriver::wait(100);
        // The two filters work together: p3 is the only row of the project and is not pinned, so
        // nothing is left. The empty text then speaks of pinned conversations, not of
        // conversations in general.
        QVERIFY(shownCids().isEmpty());
        QCOMPARE(d->find(QStringLiteral("drawerEmptyText"))->property("text").toString(),
                 t("No pinned conversations yet"));
    }

    void scopeBarSwitchRemoveAdd() {
        // A second saved PC beside the rig's own.
        SavedPcProfile other;
        other.pcId = QStringLiteral("spare-pc");
        other.name = QStringLiteral("Spare");
        other.lan = QStringLiteral("http://127.0.0.1:9");
        other.token = QStringLiteral("spare-token");
        QList<SavedPcProfile> saved = rig->prefs().savedPcs();
        // The rig's own PC, studio-pc, is the single entry here. With one saved PC its remove
        // button exists but is hidden.
        QCOMPARE(saved.size(), 1);
        QVERIFY2(openView(), qPrintable(d->errors()));
        setOpen(true);
        QVERIFY(!d->find(QStringLiteral("scopeRemove:studio-pc"))->isVisible());
        // Set directly, so that the steps below can tell a tap that leaves the filter alone from a
        // switch that resets it.
        drawer->setProperty("selectedProjectFilter", QStringLiteral("website"));

        // This list keeps both PCs and is saved again after the removal to bring the spare one
        // back.
        saved.append(other);
        rig->prefs().setSavedPcs(saved);
        d->settle();
        QVERIFY(d->find(QStringLiteral("scopeRemove:studio-pc"))->isVisible());

        // The current PC's chip: nothing at all.
        QVERIFY(d->click(QStringLiteral("scopeSelect:studio-pc")));
        // Tapping the current PC's chip must neither give a haptic nor reset the project filter.
        QVERIFY(d->haptics().impacts.isEmpty());
        QCOMPARE(drawer->property("selectedProjectFilter").toString(), QStringLiteral("website"));

        // Removing the other PC: one tap, toasted, the drawer stays.
        QStringList toasts;
        QObject::connect(&rig->store(), &OrloAppStore::toastMessageChanged, d->view(), [&] {
            if (!rig->store().toastText().isEmpty())
                toasts << rig->store().toastText();
        });
        QVERIFY(d->click(QStringLiteral("scopeRemove:spare-pc")));
        // Removal finishes later, so the toast is waited for. Comparing the whole list also
        // rejects a second or different message.
        QTRY_COMPARE(toasts, QStringList{t("pc_remove_done_toast")});
        QCOMPARE(rig->prefs().savedPcs().size(), 1);
        QVERIFY(isOpen());

        // Switching: the filter goes back to all, then the PC changes.
        rig->prefs().setSavedPcs(saved);
        d->settle();
        QVERIFY(d->click(QStringLiteral("scopeSelect:spare-pc")));
        QCOMPARE(drawer->property("selectedProjectFilter").toString(), QStringLiteral("ALL"));
        QCOMPARE(rig->prefs().pairedPcId(), QStringLiteral("spare-pc"));
        // Unlike choosing a conversation, switching the PC leaves the drawer open.
        QVERIFY(isOpen());

        // Adding: the replace mark goes, the drawer closes, pairing opens 0.18 s later.
        rig->prefs().markPendingReplaceOfCurrentPc();
        QVERIFY(d->click(QStringLiteral("scopeAdd")));
        QVERIFY(!rig->prefs().pendingReplacePcId().has_value());
        QVERIFY(!isOpen());
        timers->advance(0.17);
        QCOMPARE(d->view()->property("qrPairs").toInt(), 0);
        // 0.17 + 0.02 = 0.19 s, just past the delay, so pairing has been asked for exactly once.
        timers->advance(0.02);
        QCOMPARE(d->view()->property("qrPairs").toInt(), 1);
        // One each for the removal, the switch and the add; the tap on the current chip added
        // none.
        QCOMPARE(d->haptics().count(OrloHaptics::Impact::Light), 3);
    }

    void scopeBarWithoutSavedPc() {
        // Replaces the paired rig from init() before a view is opened, so nothing is still
        // attached to the old store when it goes.
        rig.reset();
        rig = std::make_unique<StoreRig>(StoreRig::Options{.paired = false});
        QVERIFY(rig->ready());
        QVERIFY2(openView(), qPrintable(d->errors()));
        setOpen(true);
        // With no saved PC the bar shows a single capsule in place of chips, without a badge.
        QCOMPARE(d->find(QStringLiteral("scopeCapsuleName"))->property("text").toString(), t("Unpaired"));
        QVERIFY(!d->find(QStringLiteral("scopeCapsuleBadge"))->isVisible());
        // The pinned filter is off, so this is the general empty text. The project bar is hidden
        // too, as there are no conversations to filter.
        QCOMPARE(d->find(QStringLiteral("drawerEmptyText"))->property("text").toString(),
                 t("No conversations yet"));
        QVERIFY(!d->find(QStringLiteral("projectFilterBar"))->isVisible());
    }
};

// Supplies a main() with the application object that Qt Quick windows need and runs the private
// slots as tests. The .moc include after it is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(tst_OrloDrawerAndFlipView)
#include "tst_OrloDrawerAndFlipView.moc"
