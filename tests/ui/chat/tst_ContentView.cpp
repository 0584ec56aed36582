// The chat screen driven like a finger would, on the real store paired with the fake PC: the hero and
// its suggestions, the edge swipe, swipe-to-reply, copy, the feed's follow and unread rules with the
// scroll-to-latest button, a file tap that ends in the share sheet, sheet replacement and closing, the
// live strip and the toast. Animations are judged by where they end.

#include "SlowPipe.h"
#include "StoreRig.h"
#include "TestFiles.h"
#include "ViewDriver.h"

#include "platform/OrloFakeAudioPlayer.h"
#include "platform/OrloFakeUrlOpener.h"
#include "platform/OrloFileCopyTask.h"
#include "platform/OrloPrivateTempDir.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloAttachmentStaging.h"
#include "store/conversation/OrloTtsProgressTracker.h"
#include "store/OrloAppStore.h"
#include "ui/chat/ContentViewController.h"
#include "ui/chat/OrloHeroContent.h"
#include "ui/kit/OrloKit.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPointer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

using Impact = OrloHaptics::Impact;

namespace {

using TestFiles::contentOf;
using TestFiles::writeFile;

const QSize kWindow(430, 932);

// Whether an item is there and can be seen (not hidden, not faded out).
bool seen(const QQuickItem *item) {
    return item && item->isVisible() && item->opacity() > 0;
}

QQuickItem *child(QQuickItem *in, const QString &name) {
    if (!in)
        return nullptr;
    if (in->objectName() == name)
        return in;
    const auto kids = in->childItems();
    for (QQuickItem *k : kids) {
        if (QQuickItem *found = child(k, name))
            return found;
    }
    return nullptr;
}

// HOME, and the cache folder in it, of the test's own for as long as it lives; Downloads made there.
struct TempHome {
    QTemporaryDir dir;
    QByteArray oldHome = qgetenv("HOME");
    QByteArray oldCache = qgetenv("XDG_CACHE_HOME");

    TempHome() {
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".cache"))));
        QDir(dir.path()).mkpath(QStringLiteral("Downloads"));
    }
    ~TempHome() {
        qputenv("HOME", oldHome);
        qputenv("XDG_CACHE_HOME", oldCache);
        OrloPrivateTempDir::endSession();
    }
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;
    QString path(const QString &name) const { return dir.filePath(name); }
    QString downloads() const { return dir.filePath(QStringLiteral("Downloads")); }
    QStringList downloaded() const {
        return QDir(downloads())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
};

FakePcConversation::MessageSeed seed(const QString &role, const QString &text) {
    FakePcConversation::MessageSeed m;
    m.role = role;
    m.text = text;
    return m;
}

// Notes every message id the rows of a list take, from the moment each row is made (rows the list
// already holds are watched too, from their next message on: the list may reuse them).
class RowWatcher : public QObject {
    Q_OBJECT
public:
    explicit RowWatcher(QQuickItem *content) : m_content(content) {
        watchNew(false);
        connect(content, &QQuickItem::childrenChanged, this, [this] { watchNew(true); });
    }
    QSet<qint64> ids;

private slots:
    void rowChanged() { note(sender()); }

private:
    void note(QObject *row) {
        const QVariant id = row->property("messageId");
        if (id.isValid() && !id.isNull())
            ids.insert(id.toLongLong());
    }
    void watchNew(bool noteNow) {
        for (QQuickItem *child : m_content->childItems()) {
            if (m_watched.contains(child))
                continue;
            m_watched.insert(child);
            QQmlProperty(child, QStringLiteral("messageId")).connectNotifySignal(this, SLOT(rowChanged()));
            if (noteNow)
                note(child);
        }
    }
    QQuickItem *m_content;
    QSet<QQuickItem *> m_watched;
};

// How many pixels of a window rectangle differ between two pictures of the window.
int differingPixels(const QImage &a, const QImage &b, const QRect &r) {
    int n = 0;
    const QRect in = r.intersected(a.rect()).intersected(b.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

// The share of a window rectangle's pixels that are clearly not of this colour.
double shareUnlike(const QImage &shot, const QRect &r, const QColor &c) {
    const QRect in = r.intersected(shot.rect());
    if (in.isEmpty())
        return 0;
    int n = 0;
    for (int y = in.top(); y <= in.bottom(); ++y) {
        for (int x = in.left(); x <= in.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            n += std::abs(qRed(p) - c.red()) + std::abs(qGreen(p) - c.green()) +
                             std::abs(qBlue(p) - c.blue()) >
                         40
                     ? 1
                     : 0;
        }
    }
    return double(n) / (in.width() * in.height());
}

// An item's rectangle in window coordinates, inset by `in` on every side.
QRect windowRect(const QQuickItem *item, double in = 0) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
        .adjusted(in, in, -in, -in)
        .toAlignedRect();
}
} // namespace

class tst_ContentView : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreRig> rig;
    std::unique_ptr<ViewDriver> d;

    ContentViewController *controller() const {
        return d->view()->property("controller").value<ContentViewController *>();
    }
    QQuickItem *feed() const { return d->find(QStringLiteral("messageFeed")); }
    QQuickItem *row(qint64 id) const { return d->find(QStringLiteral("messageRow_%1").arg(id)); }

    bool start(StoreRig::Options options = {}, QSize window = kWindow) {
        rig = std::make_unique<StoreRig>(options);
        if (!rig->ready())
            return false;
        d = std::make_unique<ViewDriver>(&rig->store());
        return d->load(QStringLiteral("ContentView"), {}, window);
    }
    // The window made another size, as a window manager does: the screen fills it.
    void resizeWindow(QSize size) {
        d->window()->resize(size);
        d->view()->setSize(size);
    }

    // The text of the first message the PC received.
    QString firstSentText() const {
        return rig->pc()
            .requestsTo(QStringLiteral("/api/orlo/text"))
            .constFirst()
            .json()
            .value("text")
            .toString();
    }
    QString draft() const { return controller()->draftText(); }
    QObject *editor() const { return d->findObject(QStringLiteral("composerTextEdit")); }
    QObject *drawer() const { return d->findObject(QStringLiteral("drawer")); }
    // Keeps the feed at its end and says whether this row has stopped moving (its middle where it was at
    // the last call, kept in lastCenter) with its middle on screen, clear of the header and the composer:
    // rows above it grow as their pictures arrive, so a tap waits for this.
    bool stillAndClearAtEnd(QQuickItem *item, QPointF *lastCenter) {
        QMetaObject::invokeMethod(feed(), "positionViewAtEnd");
        d->settle();
        const QPointF c = ViewDriver::centerOf(item);
        const bool still = c == *lastCenter;
        *lastCenter = c;
        const double feedTop = feed()->mapToScene(QPointF(0, 0)).y();
        const double composerTop = d->find(QStringLiteral("composer"))->mapToScene(QPointF(0, 0)).y();
        return still && item->isVisible() && c.y() > feedTop + 60 && c.y() < composerTop - 8;
    }
    bool shown(const QString &name) const {
        QQuickItem *i = d->find(name);
        return i && i->isVisible();
    }
    // The share sheet is up and its card has risen all the way.
    bool shareSheetAtRest() const {
        QQuickItem *sheet = d->find(QStringLiteral("activityShareSheet"));
        QQuickItem *sheetCard = d->find(QStringLiteral("sheetCard"));
        return sheet && sheetCard && qAbs(sheetCard->y() - (kWindow.height() - sheetCard->height())) < 0.5;
    }
    // "Save a copy" on the share sheet, until the kit's save panel is open.
    bool openSavePanel() const {
        if (!d->click(QStringLiteral("shareSaveChoice")))
            return false;
        return QTest::qWaitFor([&] {
            QObject *panel = d->findObject(QStringLiteral("savePickerPanel"));
            return panel && panel->property("opened").toBool();
        });
    }
    QQuickItem *conversationRow(const QString &cid) const {
        QList<QQuickItem *> stack{d->view()};
        while (!stack.isEmpty()) {
            QQuickItem *i = stack.takeLast();
            if (i->objectName() == QLatin1String("conversationRow") && i->property("cid").toString() == cid &&
                i->isVisible())
                return i;
            stack << i->childItems();
        }
        return nullptr;
    }
    // Opens a popup menu by its button and picks one of its items.
    bool pickFromMenu(const QString &button, const QString &menu, const QString &itemName) {
        if (!d->click(button))
            return false;
        QObject *m = d->findObject(menu);
        if (!m || !QTest::qWaitFor([&] { return m->property("opened").toBool(); }, 1000))
            return false;
        // While a menu is up, it alone takes input.
        if (!QTest::qWaitFor([&] { return controller()->inputLayer() == ContentViewController::PopupLayer; },
                             1000))
            return false;
        QQuickItem *entry = d->find(itemName);
        if (!entry || !QTest::qWaitFor([&] { return entry->isVisible() && entry->opacity() > 0.99; }, 1000))
            return false;
        return d->click(entry);
    }

    // A long conversation whose rows differ in height: short lines, long paragraphs and small tables.
    static QList<FakePcConversation::MessageSeed> varied(const QString &tag, int count) {
        QList<FakePcConversation::MessageSeed> out;
        for (int i = 0; i < count; ++i) {
            const bool user = i % 2 == 0;
            QString text;
            if (!user && i % 6 == 3)
                text = QStringLiteral("Figures for %1 %2:\n\n| item | value |\n|---|---|\n| apples | 12 |\n"
                                      "| pears | 7 |\n| plums | 30 |\n\nThat is all.")
                           .arg(tag)
                           .arg(i);
            else if (i % 4 == 1)
                text = QStringLiteral("%1 %2: a longer answer that runs over several lines of the bubble, so "
                                      "that rows are not all of one height and estimates of the rows not "
                                      "built yet are wrong. It goes on for another sentence or two to make "
                                      "the point, and then stops.")
                           .arg(tag)
                           .arg(i);
            else
                text = QStringLiteral("%1 %2").arg(tag).arg(i);
            out << seed(user ? QStringLiteral("user") : QStringLiteral("orlo"), text);
        }
        return out;
    }

    // The last row's bottom, the composer's top (window coordinates).
    double lastRowBottom() const {
        QQuickItem *last =
            rig->store().messages().isEmpty() ? nullptr : row(rig->store().messages().constLast().id);
        return last ? last->mapToScene(QPointF(0, last->height())).y() : 1e9;
    }
    double composerTop() const { return d->find(QStringLiteral("composer"))->mapToScene(QPointF(0, 0)).y(); }
    // Where the feed stands against its end, for a failure that judges the end's hold.
    QString endState() const {
        QQuickItem *f = feed();
        if (!f)
            return QStringLiteral("no feed");
        return QStringLiteral("contentY %1, originY %2, contentHeight %3, height %4, below the end %5")
            .arg(f->property("contentY").toDouble(), 0, 'f', 3)
            .arg(f->property("originY").toDouble(), 0, 'f', 3)
            .arg(f->property("contentHeight").toDouble(), 0, 'f', 3)
            .arg(f->height(), 0, 'f', 3)
            .arg(f->property("bottomAnchorMaxY").toDouble() - f->height(), 0, 'f', 3);
    }
    // The feed shows the last row above the composer, at its very end, and believes so.
    bool endInView() const {
        QQuickItem *f = feed();
        if (!f)
            return false;
        return lastRowBottom() <= composerTop() && lastRowBottom() > 100 &&
               f->property("bottomAnchorMaxY").toDouble() - f->height() <= 1.0 &&
               controller()->isUserNearBottom() && !controller()->hasUnreadWhileScrolledUp() &&
               !d->find(QStringLiteral("scrollToLatestRow"))->isVisible();
    }

    // An empty conversation of the PC, made active.
    bool openEmptyConversation() {
        rig->conversation().putMessages(QStringLiteral("empty"), QStringLiteral("Empty"), {});
        rig->store().selectConversation(QStringLiteral("empty"));
        return QTest::qWaitFor([&] {
            return rig->store().activeCid() == QLatin1String("empty") && rig->store().messages().isEmpty();
        });
    }

private slots:
    void cleanup() {
        // QML said nothing while the screen was driven either (a binding loop shows up only once
        // something moves).
        const QString errors = d ? d->errors() : QString();
        d.reset();
        rig.reset();
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }

    void heroWhileEmptyFeedOtherwise() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(feed() && feed()->isVisible());
        QVERIFY(row(rig->store().messages().constFirst().id));
        QVERIFY(!d->find(QStringLiteral("heroEmptyState")));
        // With messages, the scroll-to-latest row never shows while the feed is at its end.
        QVERIFY(!d->find(QStringLiteral("scrollToLatestRow"))->isVisible());

        QVERIFY(openEmptyConversation());
        QTRY_VERIFY(d->find(QStringLiteral("heroEmptyState")));
        QVERIFY(!feed());
        QCOMPARE(d->find(QStringLiteral("heroHeadline"))->property("text").toString(),
                 QStringLiteral("Say 'Ovalin' anytime"));
        QVERIFY(d->find(QStringLiteral("pairedQuickSuggestions"))->isVisible());
        QVERIFY(!d->find(QStringLiteral("unpairedActionButtons"))->isVisible());
        QVERIFY(!d->find(QStringLiteral("scanQrButton"))); // never made while paired
        QVERIFY(!d->find(QStringLiteral("scrollToLatestRow"))->isVisible());
        QVERIFY2(!d->errors().contains(QStringLiteral("rror")), qPrintable(d->errors()));
    }

    // A ready-made request goes to the PC exactly as written and its reply replaces the hero.
    void suggestionSendsTheRequest() {
        StoreRig::Options o;
        o.replyDelayMs = 100;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(openEmptyConversation());
        QTRY_VERIFY(d->find(QStringLiteral("suggestion_1")));
        rig->pc().clearRequests();
        d->haptics().impacts.clear();
        QVERIFY(d->click(QStringLiteral("suggestion_1")));
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/text")));
        const QString prompt = OrloHeroContent::suggestions(QStringLiteral("en"), false).at(1).prompt;
        QCOMPARE(firstSentText(), prompt);
        QCOMPARE(d->haptics().impacts, QList<Impact>{Impact::Light});
        QTRY_VERIFY(feed());
        // The reply comes 100 ms after the request at the PC, then over the socket and a state read; on a
        // busy machine that path once took 5.15 s (the deadline only bounds the wait for it).
        QTRY_COMPARE_WITH_TIMEOUT(rig->store().messages().size(), 2, 20000);
        QTRY_VERIFY(row(rig->store().messages().constLast().id));
    }

    void unpairedHeroOpensPairing() {
        StoreRig::Options o;
        o.paired = false;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(d->find(QStringLiteral("unpairedActionButtons"))->isVisible());
        QCOMPARE(d->find(QStringLiteral("heroHeadline"))->property("text").toString(),
                 QStringLiteral("Not paired to a computer yet"));
        QVERIFY(d->click(QStringLiteral("heroOrb")));
        QCOMPARE(controller()->activeSheetId(), QStringLiteral("qrScanner"));
        QCOMPARE(d->haptics().count(Impact::Medium), 1);
        controller()->sheetClosed();
        QVERIFY(d->click(QStringLiteral("manualConfigButton")));
        QCOMPARE(controller()->activeSheetId(), QStringLiteral("manualPairing"));
    }

    void edgeSwipeOpensTheDrawer() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QQuickItem *strip = d->find(QStringLiteral("edgeSwipeStrip"));
        QVERIFY(strip && strip->isVisible());
        QCOMPARE(strip->width(), 22.0);
        // Not far enough, then too steep: nothing.
        d->drag(QPointF(5, 400), QPointF(59, 400));
        QVERIFY(!controller()->isDrawerOpen());
        d->drag(QPointF(5, 400), QPointF(65, 445));
        QVERIFY(!controller()->isDrawerOpen());
        QCOMPARE(d->haptics().count(Impact::Light), 0);
        d->drag(QPointF(5, 400), QPointF(65, 440));
        QVERIFY(controller()->isDrawerOpen());
        QCOMPARE(d->haptics().count(Impact::Light), 1);
        // While the drawer is open the strip is gone.
        QVERIFY(!strip->isVisible());
    }

    void swipeToReply() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        const OrloMessage reply = rig->store().messages().constLast();
        QQuickItem *r = row(reply.id);
        QVERIFY(r);
        const QPointF from = r->mapToScene(QPointF(40, r->height() / 2));
        // A drag from 10 pt in moves nothing.
        d->drag(r->mapToScene(QPointF(10, r->height() / 2)), r->mapToScene(QPointF(100, r->height() / 2)));
        QVERIFY(!rig->store().activeReplyQuote());
        // Far enough: one light haptic while dragging, the quote on release, and the row springs back.
        QVERIFY(!seen(child(r, QStringLiteral("replyIndicator"))));
        d->drag(from, from + QPointF(100, 4), 12, false);
        QTRY_COMPARE(r->property("swipeOffsetX").toDouble(), 46 * 0.85 + (100 - 46) * 0.25);
        QCOMPARE(d->haptics().count(Impact::Light), 1);
        QVERIFY(seen(child(r, QStringLiteral("replyIndicator"))));
        QTest::mouseRelease(d->window(), Qt::LeftButton, Qt::NoModifier, (from + QPointF(100, 4)).toPoint());
        QTRY_VERIFY(rig->store().activeReplyQuote().has_value());
        QCOMPARE(rig->store().activeReplyQuote()->id, reply.id);
        QTRY_COMPARE(r->property("swipeOffsetX").toDouble(), 0.0);
        QCOMPARE(d->haptics().count(Impact::Light), 1);
        QVERIFY(!seen(child(r, QStringLiteral("replyIndicator"))));
    }

    // Rows may be drawn from a picture of themselves; a swiped bubble still reaches past its row into
    // the screen's margin instead of being cut at the row's edge.
    void swipedBubbleIsNotCutAtTheRowsEdge() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        const QList<OrloMessage> messages = rig->store().messages();
        const auto user = std::find_if(messages.crbegin(), messages.crend(),
                                       [](const OrloMessage &m) { return m.role == QLatin1String("user"); });
        QVERIFY(user != messages.crend());
        QQuickItem *r = row(user->id);
        QVERIFY(r);
        QQuickItem *card = child(r, QStringLiteral("bubbleCard"));
        QVERIFY(card);
        QPointF lastCenter;
        QTRY_VERIFY(stillAndClearAtEnd(card, &lastCenter));
        const int y = int(card->mapToScene(QPointF(0, card->height() / 2)).y());
        // The margin between the row's right edge and the screen's.
        const int rowRight = int(std::ceil(r->mapToScene(QPointF(r->width(), 0)).x()));
        QVERIFY(rowRight + 4 < kWindow.width());
        const auto margin = [&](const QImage &shot) {
            QList<QRgb> out;
            for (int x = rowRight + 2; x < kWindow.width() - 1; ++x)
                out.append(shot.pixel(x, y));
            return out;
        };
        const QList<QRgb> before = margin(d->grab().scaled(kWindow));
        const QPointF from = r->mapToScene(QPointF(40, r->height() / 2));
        d->drag(from, from + QPointF(100, 4), 12, false);
        QTRY_VERIFY(r->property("swipeOffsetX").toDouble() > 40);
        ViewDriver::wait(100);
        const QList<QRgb> swiped = margin(d->grab().scaled(kWindow));
        QTest::mouseRelease(d->window(), Qt::LeftButton, Qt::NoModifier, (from + QPointF(100, 4)).toPoint());
        QTRY_COMPARE(r->property("swipeOffsetX").toDouble(), 0.0);
        int bubblePixels = 0;
        for (int i = 0; i < before.size(); ++i)
            bubblePixels += before.at(i) != swiped.at(i) ? 1 : 0;
        QVERIFY2(bubblePixels > before.size() / 2,
                 qPrintable(QStringLiteral("%1 of %2 margin pixels show the bubble")
                                .arg(bubblePixels)
                                .arg(before.size())));
        // Back at rest the margin is clear again.
        ViewDriver::wait(100);
        QCOMPARE(margin(d->grab().scaled(kWindow)), before);
    }

    // A message sent goes into a row that may have shown something else before (rows are reused, and
    // drawn from a picture of themselves): the new row shows its bubble on the right and nothing else.
    void aSentMessagesRowShowsOnlyIt() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        // Up and back down, so rows are kept aside to be reused.
        feed()->setProperty("contentY", feed()->property("originY").toDouble());
        d->settle();
        QMetaObject::invokeMethod(feed(), "positionViewAtEnd");
        d->settle();
        QVERIFY(d->click(QStringLiteral("voiceCenterSurface")));
        QTRY_VERIFY(shown(QStringLiteral("composerTextInput")));
        controller()->setDraftText(QStringLiteral("hello again"));
        d->settle();
        QVERIFY(d->click(QStringLiteral("capsuleButton_send")));
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/text")));
        QTRY_VERIFY(std::any_of(rig->store().messages().cbegin(), rig->store().messages().cend(),
                                [](const OrloMessage &m) { return m.text == QLatin1String("hello again"); }));
        const auto sent =
            std::find_if(rig->store().messages().crbegin(), rig->store().messages().crend(),
                         [](const OrloMessage &m) { return m.text == QLatin1String("hello again"); });
        QTRY_VERIFY(row(sent->id));
        QQuickItem *r = row(sent->id);
        QQuickItem *card = child(r, QStringLiteral("bubbleCard"));
        QPointF lastCenter;
        QTRY_VERIFY(stillAndClearAtEnd(card, &lastCenter));
        ViewDriver::wait(200);
        const QImage shot = d->grab().scaled(kWindow);
        // Left of the bubble, over the bubble's height: only the page.
        const QRectF bubble = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        const double rowLeft = r->mapToScene(QPointF(0, 0)).x();
        const QRect area = QRectF(QPointF(rowLeft, bubble.top()), QPointF(bubble.left() - 4, bubble.bottom()))
                               .toAlignedRect();
        QVERIFY(area.width() > 100);
        const QRgb page = shot.pixel(2, area.center().y());
        int ink = 0;
        for (int y = area.top() + 1; y < area.bottom(); ++y)
            for (int x = area.left() + 1; x < area.right(); ++x)
                ink += shot.pixel(x, y) != page ? 1 : 0;
        QCOMPARE(ink, 0);
    }

    void replyAndCopyButtons() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        const OrloMessage reply = rig->store().messages().constLast();
        QQuickItem *r = row(reply.id);
        QVERIFY(r);
        QVERIFY(d->click(child(r, QStringLiteral("copyButton"))));
        QCOMPARE(QGuiApplication::clipboard()->text(), reply.text.trimmed());
        QCOMPARE(controller()->copiedMessageId(), std::optional<qint64>(reply.id));
        QTRY_VERIFY(r->property("isCopied").toBool());
        QCOMPARE(d->haptics().count(Impact::Light), 1);
        // The flash ends by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!r->property("isCopied").toBool(), 3000);

        QVERIFY(d->click(child(r, QStringLiteral("replyButton"))));
        QTRY_VERIFY(rig->store().activeReplyQuote().has_value());
        QCOMPARE(rig->store().activeReplyQuote()->id, reply.id);
        QCOMPARE(d->haptics().count(Impact::Light), 2);
    }

    // Dragging over text scrolls and swipes as anywhere else; a long press selects a word, and the
    // selection ends when the focus moves on.
    void textSelectsOnALongPress() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QQuickItem *r = row(rig->store().messages().constLast().id);
        QQuickItem *text = child(r, QStringLiteral("voiceSyncedBody"));
        QVERIFY(text);
        // A row builds only the text it shows: the assistant's spoken prose, the user's plain text.
        QVERIFY(!child(r, QStringLiteral("plainMessageText")));
        const QList<OrloMessage> messages = rig->store().messages();
        const auto mine = std::find_if(messages.crbegin(), messages.crend(),
                                       [](const OrloMessage &m) { return m.role == QLatin1String("user"); });
        QVERIFY(mine != messages.crend());
        QQuickItem *own = row(mine->id);
        QVERIFY(own);
        QVERIFY(child(own, QStringLiteral("plainMessageText")));
        QVERIFY(!child(own, QStringLiteral("voiceSyncedBody")));
        QVERIFY(!text->property("selectByMouse").toBool());
        const QPointF word = text->mapToScene(QPointF(12, 8));
        d->longPressAt(word, 1200);
        QVERIFY(text->property("selecting").toBool());
        QVERIFY(!text->property("selectedText").toString().isEmpty());
        d->clickAt(QPointF(215, 600)); // the background takes the focus
        QTRY_VERIFY(!text->property("selecting").toBool());
        QCOMPARE(text->property("selectedText").toString(), QString());
    }

    // Reading further up: new content leaves the position alone and raises the badge; the button
    // brings the end back.
    void scrolledUpGrowthAndTheButton() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QList<FakePcConversation::MessageSeed> many;
        for (int i = 0; i < 30; ++i) {
            many << seed(
                i % 2 ? QStringLiteral("orlo") : QStringLiteral("user"),
                QStringLiteral("Message %1 with enough words to take a line or two in the feed.").arg(i));
        }
        rig->conversation().putMessages(QStringLiteral("long"), QStringLiteral("Long"), many);
        QVERIFY(rig->openConversation(QStringLiteral("long")));
        QTRY_VERIFY(feed());
        QTRY_VERIFY(controller()->isUserNearBottom());

        // The finger pulls the list down, away from its end (stopping any scroll of ours on the way).
        // The new conversation opens at its end.
        QTRY_COMPARE(feed()->property("count").toInt(), 30);
        QTRY_VERIFY(feed()->property("contentY").toDouble() - feed()->property("originY").toDouble() > 1000 &&
                    feed()->property("atYEnd").toBool() && !feed()->property("endScrollRunning").toBool());
        d->drag(QPointF(215, 250), QPointF(215, 750), 20);
        QTRY_VERIFY(!controller()->isUserNearBottom());
        QTRY_VERIFY(!feed()->property("moving").toBool());
        QQuickItem *latest = d->find(QStringLiteral("scrollToLatestButton"));
        QTRY_VERIFY(latest->isVisible() && latest->opacity() == 1.0);
        QVERIFY(!d->find(QStringLiteral("unreadBadge"))->isVisible());
        const double top = feed()->property("contentY").toDouble();

        rig->conversation().appendMessage(QStringLiteral("long"),
                                          seed(QStringLiteral("orlo"), QStringLiteral("A new reply.")));
        QTRY_VERIFY(controller()->hasUnreadWhileScrolledUp());
        QVERIFY(d->find(QStringLiteral("unreadBadge"))->isVisible());
        ViewDriver::wait(150);
        QCOMPARE(feed()->property("contentY").toDouble(), top);

        d->haptics().impacts.clear();
        QVERIFY(d->click(latest));
        QCOMPARE(d->haptics().impacts, QList<Impact>{Impact::Light});
        QVERIFY(controller()->isUserNearBottom());
        QVERIFY(!controller()->hasUnreadWhileScrolledUp());
        QTRY_VERIFY(feed()->property("bottomAnchorMaxY").toDouble() - feed()->height() <= 90);
        QTRY_COMPARE(latest->opacity(), 0.0);
    }

    // Rows start below the clear spacer and one spacing: the first at 86 from the feed's top.
    void firstRowBelowTheSpacer() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QTRY_VERIFY(feed() && !rig->store().messages().isEmpty());
        QMetaObject::invokeMethod(feed(), "positionViewAtBeginning");
        d->settle();
        QQuickItem *first = row(rig->store().messages().constFirst().id);
        QVERIFY(first);
        QCOMPARE(first->mapToItem(feed(), QPointF(0, 0)).y(), 86.0);
        QCOMPARE(feed()->mapToScene(QPointF(0, 0)).y(), 0.0);
    }

    // Another conversation picked in the drawer opens at its end, whatever its rows' heights, and
    // nothing unread carries over; both ways.
    void drawerSwitchOpensAtTheEnd() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        rig->conversation().putMessages(QStringLiteral("alpha"), QStringLiteral("Alpha"),
                                        varied(QStringLiteral("Alpha"), 60));
        rig->conversation().putMessages(QStringLiteral("beta"), QStringLiteral("Beta"),
                                        varied(QStringLiteral("Beta"), 60));
        QVERIFY(rig->reloadConversations());
        QVERIFY(rig->openConversation(QStringLiteral("alpha")));
        QTRY_VERIFY(feed() && feed()->property("count").toInt() == 60);
        QTRY_VERIFY_WITH_TIMEOUT(endInView(), 5000);

        for (const QString &cid : {QStringLiteral("beta"), QStringLiteral("alpha")}) {
            const QString lastText = rig->conversation()
                                         .stateFor(cid)
                                         .value(QStringLiteral("messages"))
                                         .toArray()
                                         .last()
                                         .toObject()
                                         .value(QStringLiteral("text"))
                                         .toString();
            QVERIFY(d->click(QStringLiteral("drawerButton")));
            ViewDriver::wait(450); // the panel comes to rest
            QTRY_VERIFY(conversationRow(cid));
            QVERIFY(d->click(conversationRow(cid)));
            QTRY_VERIFY(rig->store().activeCid() == cid && !rig->store().messages().isEmpty() &&
                        rig->store().messages().constLast().text == lastText);
            QTRY_VERIFY2_WITH_TIMEOUT(
                endInView(),
                qPrintable(QStringLiteral("%1: the end lies %2 below the view")
                               .arg(cid)
                               .arg(feed()->property("bottomAnchorMaxY").toDouble() - feed()->height())),
                5000);
            // And stays there once everything is built.
            ViewDriver::wait(400);
            QVERIFY(endInView());
        }
    }

    // A very long conversation opens at its end with rows built only around what is on screen, and a
    // reply pushed then is followed to the end.
    // Opened from another conversation, no row is ever made for a message of the long one's start, not
    // even for a moment before the jump to its end.
    void longConversationBuildsOnlyWhatIsInView() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        rig->conversation().putMessages(QStringLiteral("short"), QStringLiteral("Short"),
                                        varied(QStringLiteral("Short"), 12));
        rig->conversation().putMessages(QStringLiteral("long"), QStringLiteral("Long"),
                                        varied(QStringLiteral("Long"), 10000));
        QVERIFY(rig->reloadConversations());
        QVERIFY(rig->openConversation(QStringLiteral("short")));
        QTRY_VERIFY_WITH_TIMEOUT(feed() && endInView(), 5000);

        // Every message any row of the feed takes, from the moment the row is made.
        RowWatcher watcher(feed()->property("contentItem").value<QQuickItem *>());

        QVERIFY(rig->openConversation(QStringLiteral("long"), 30000));
        QTRY_VERIFY(feed() && feed()->property("count").toInt() == 10000);
        QTRY_VERIFY_WITH_TIMEOUT(endInView(), 10000);
        ViewDriver::wait(300); // the margins around the screen are built too
        const QList<OrloMessage> &messages = rig->store().messages();
        QVERIFY(!watcher.ids.isEmpty());
        for (qsizetype i = 0; i < messages.size() - 150; ++i)
            QVERIFY2(!watcher.ids.contains(messages.at(i).id),
                     qPrintable(QStringLiteral("a row was made for message %1").arg(i)));
        const auto builtRows = [&] {
            int n = 0;
            const QQuickItem *content = feed()->property("contentItem").value<QQuickItem *>();
            for (const QQuickItem *child : content->childItems())
                n += child->objectName().startsWith(QLatin1String("messageRow_")) ? 1 : 0;
            return n;
        };
        // The screen, and a screen and a half either side of it, hold a few dozen rows at most.
        QVERIFY2(builtRows() < 150, qPrintable(QString::number(builtRows())));

        rig->conversation().appendMessage(QStringLiteral("long"),
                                          seed(QStringLiteral("orlo"), QStringLiteral("One more reply.")));
        QTRY_VERIFY(rig->store().messages().size() == 10001 &&
                    rig->store().messages().constLast().text == QLatin1String("One more reply."));
        QTRY_VERIFY_WITH_TIMEOUT(endInView(), 5000);
        QVERIFY(builtRows() < 150);
    }

    // The user's own message is followed to the end, and so is the reply after it, whatever their
    // heights: a long message of several lines, or a short one whose reply holds a table.
    void ownLongMessageIsFollowed_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("long message") << QStringLiteral(
            "Here is a longer question of mine, long enough to take four or five lines in its bubble: what "
            "would it take to move the whole team over to the new build machines before the end of the "
            "month, counting the licences, the disks and the time it takes to copy the caches across?");
        QTest::newRow("reply with a table") << QStringLiteral("A table again, please");
    }
    void ownLongMessageIsFollowed() {
        QFETCH(QString, text);
        StoreRig::Options o;
        o.replyDelayMs = 700;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        rig->conversation().putMessages(QStringLiteral("long"), QStringLiteral("Long"),
                                        varied(QStringLiteral("Long"), 24));
        QVERIFY(rig->openConversation(QStringLiteral("long")));
        QTRY_VERIFY(feed() && feed()->property("count").toInt() == 24);
        QTRY_VERIFY_WITH_TIMEOUT(endInView(), 5000);

        QVERIFY(d->click(QStringLiteral("voiceCenterSurface")));
        QTRY_VERIFY(shown(QStringLiteral("composerTextInput")));
        QVERIFY(d->focus(QStringLiteral("composerTextEdit")));
        d->type(text);
        QVERIFY(d->click(QStringLiteral("capsuleButton_send")));
        QTRY_VERIFY(!rig->store().messages().isEmpty() && rig->store().messages().constLast().text == text);
        QTRY_VERIFY2_WITH_TIMEOUT(endInView(),
                                  qPrintable(QStringLiteral("own message: bottom %1, composer %2")
                                                 .arg(lastRowBottom())
                                                 .arg(composerTop())),
                                  3000);
        QTRY_VERIFY_WITH_TIMEOUT(rig->store().messages().constLast().role != QLatin1String("user"), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            endInView(),
            qPrintable(
                QStringLiteral("reply: bottom %1, composer %2").arg(lastRowBottom()).arg(composerTop())),
            3000);
    }

    // A spoken reply lights up sentence by sentence; when its last clip ends the highlight fades out
    // and nothing stays painted over the text.
    void spokenHighlightEndsWithTheClip() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        FakePcConversation::MessageSeed spoken = seed(
            QStringLiteral("orlo"), QStringLiteral("The first sentence is here. The second one follows it."));
        spoken.segments = FakePcConversation::sentenceSegments(spoken.text, 501);
        rig->conversation().putMessages(
            QStringLiteral("spoken"), QStringLiteral("Spoken"),
            {seed(QStringLiteral("user"), QStringLiteral("Say something.")), spoken});
        QVERIFY(rig->openConversation(QStringLiteral("spoken")));
        QTRY_COMPARE(rig->store().messages().constLast().text, spoken.text);
        const OrloMessage reply = rig->store().messages().constLast();
        QTRY_VERIFY(row(reply.id));
        QQuickItem *r = row(reply.id);
        QQuickItem *overlayA = child(r, QStringLiteral("activeSegmentOverlayA"));
        QQuickItem *overlayB = child(r, QStringLiteral("activeSegmentOverlayB"));
        QVERIFY(overlayA && overlayB);
        const auto lit = [&] {
            QStringList keys;
            for (QQuickItem *o : {overlayA, overlayB}) {
                if (o->isVisible() && o->opacity() > 0)
                    keys << o->property("segmentKey").toString();
            }
            return keys;
        };
        QVERIFY(lit().isEmpty());
        const auto bordered = [&] {
            return seen(child(r, QStringLiteral("ttsBorder")));
        };
        QVERIFY(!bordered());

        OrloFakeAudioPlayerFactory &players = rig->players();
        rig->store().replayTts(reply);
        QTRY_VERIFY(players.last() && players.last()->playing());
        QTRY_COMPARE(lit(), QStringList{QStringLiteral("501_0_27")});
        QTRY_VERIFY(bordered());
        players.last()->finish();
        QTRY_VERIFY(players.made.size() == 2 && players.last() && players.last()->playing());
        QTRY_COMPARE(lit(), QStringList{QStringLiteral("502_28_54")});
        players.last()->finish();
        QTRY_VERIFY(!rig->store().ttsProgress()->isPlaying());
        // Faded out within its 0.45 s, and gone for good.
        QTRY_VERIFY_WITH_TIMEOUT(lit().isEmpty(), 1500);
        QTRY_VERIFY_WITH_TIMEOUT(!bordered(), 1500);
        ViewDriver::wait(600);
        QVERIFY(lit().isEmpty());
        QVERIFY(!bordered());
    }

    // A row built while its clip plays (scrolled into view, or its text cut anew into blocks) lights
    // only the sentence being spoken, and lets it go when the clip ends.
    void spokenHighlightOfARowBuiltWhilePlaying() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        FakePcConversation::MessageSeed spoken = seed(
            QStringLiteral("orlo"), QStringLiteral("The first sentence is here. The second one follows it."));
        spoken.segments = FakePcConversation::sentenceSegments(spoken.text, 501);
        QList<FakePcConversation::MessageSeed> messages{
            seed(QStringLiteral("user"), QStringLiteral("Say something.")), spoken};
        for (int i = 0; i < 80; ++i)
            messages << seed(i % 2 ? QStringLiteral("orlo") : QStringLiteral("user"),
                             QStringLiteral("Later %1").arg(i));
        rig->conversation().putMessages(QStringLiteral("spoken"), QStringLiteral("Spoken"), messages);
        QVERIFY(rig->openConversation(QStringLiteral("spoken")));
        QTRY_COMPARE(rig->store().messages().size(), 82);
        QTRY_COMPARE(rig->store().messages().constLast().text, QStringLiteral("Later 79"));
        const OrloMessage reply = rig->store().messages().at(1);
        QCOMPARE(reply.text, spoken.text);
        QTRY_VERIFY(feed() && feed()->property("count").toInt() == 82);
        // Once the feed no longer holds its end (it would jump back), move it about by hand.
        QTRY_VERIFY(!controller()->property("isHoldingEnd").toBool());
        QMetaObject::invokeMethod(feed(), "positionViewAtEnd");
        d->settle();
        QVERIFY(!row(reply.id)); // far above the end, not built

        OrloFakeAudioPlayerFactory &players = rig->players();
        rig->store().replayTts(reply);
        QTRY_VERIFY(players.last() && players.last()->playing());
        QMetaObject::invokeMethod(feed(), "positionViewAtIndex", Q_ARG(int, 1), Q_ARG(int, 1));
        QTRY_VERIFY(row(reply.id));
        const auto lit = [&] {
            QStringList keys;
            for (const char *name : {"activeSegmentOverlayA", "activeSegmentOverlayB"}) {
                QQuickItem *o = child(row(reply.id), QLatin1String(name));
                if (o && o->isVisible() && o->opacity() > 0)
                    keys << o->property("segmentKey").toString();
            }
            return keys;
        };
        QTRY_COMPARE(lit(), QStringList{QStringLiteral("501_0_27")});
        ViewDriver::wait(500);
        QCOMPARE(lit(), QStringList{QStringLiteral("501_0_27")});
        players.last()->finish();
        QTRY_VERIFY(players.made.size() == 2 && players.last() && players.last()->playing());
        QTRY_COMPARE(lit(), QStringList{QStringLiteral("502_28_54")});
        players.last()->finish();
        QTRY_VERIFY(!rig->store().ttsProgress()->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(lit().isEmpty(), 1500);
    }

    // The feed hands rows that scrolled away to the messages coming into view. A row left swiped,
    // with a word selected, or lighting a spoken sentence shows its next message, and later its own
    // again, as a row just made would: nothing of what it went through carries over.
    void reusedRowStartsAfresh_data() {
        QTest::addColumn<QString>("left");
        QTest::newRow("held mid-swipe") << QStringLiteral("swiped");
        QTest::newRow("a word selected") << QStringLiteral("selected");
        QTest::newRow("a sentence lit") << QStringLiteral("spoken");
    }
    void reusedRowStartsAfresh() {
        QFETCH(QString, left);
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QList<FakePcConversation::MessageSeed> messages = varied(QStringLiteral("Reuse"), 100);
        FakePcConversation::MessageSeed spoken = seed(
            QStringLiteral("orlo"), QStringLiteral("The first sentence is here. The second one follows it."));
        spoken.segments = FakePcConversation::sentenceSegments(spoken.text, 701);
        messages << seed(QStringLiteral("user"), QStringLiteral("Say something.")) << spoken;
        rig->conversation().putMessages(QStringLiteral("reuse"), QStringLiteral("Reuse"), messages);
        QVERIFY(rig->openConversation(QStringLiteral("reuse")));
        QTRY_VERIFY(feed() && feed()->property("count").toInt() == 102);
        QTRY_VERIFY_WITH_TIMEOUT(endInView(), 5000);
        QTRY_VERIFY(!controller()->property("isHoldingEnd").toBool());
        const OrloMessage reply = rig->store().messages().constLast();
        QPointer<QQuickItem> r = row(reply.id);
        QVERIFY(r);
        const QString name = r->objectName();

        const auto lit = [](QQuickItem *in) {
            QStringList keys;
            for (const char *overlay : {"activeSegmentOverlayA", "activeSegmentOverlayB"}) {
                QQuickItem *o = child(in, QLatin1String(overlay));
                if (seen(o))
                    keys << o->property("segmentKey").toString();
            }
            return keys;
        };
        QQuickItem *text = child(r, QStringLiteral("voiceSyncedBody"));
        QVERIFY(text);
        const QPointF from = r->mapToScene(QPointF(40, r->height() / 2));
        if (left == QLatin1String("swiped")) {
            // The finger stays down, past the point that arms the reply, while the list moves on.
            d->drag(from, from + QPointF(100, 4), 12, false);
            QTRY_VERIFY(r->property("swipeOffsetX").toDouble() > 40);
        } else if (left == QLatin1String("selected")) {
            d->longPressAt(text->mapToScene(QPointF(12, 8)), 1200);
            QVERIFY(text->property("selecting").toBool());
            QVERIFY(text->hasActiveFocus());
        } else {
            rig->store().replayTts(reply);
            QTRY_COMPARE(lit(r), QStringList{QStringLiteral("701_0_27")});
            QTRY_VERIFY(seen(child(r, QStringLiteral("ttsBorder"))));
        }

        // Up a screen at a time, as a quick flick does, until the row shows another message, one of the
        // user's (the reply was the assistant's: the row changes sides).
        QMetaObject::invokeMethod(feed(), "movementStarted");
        const auto reusedElsewhere = [&] {
            return !r ||
                   (!r->objectName().isEmpty() && r->objectName() != name && r->property("isUser").toBool());
        };
        // The spoken sentence and the outline fade out over a good part of a second where they end: the
        // row is looked at as soon as it is first handed another message, while the clip still plays.
        bool handedOver = false;
        QString litWhenHandedOver;
        for (int i = 0; i < 60 && !reusedElsewhere(); ++i) {
            const double y = feed()->property("contentY").toDouble();
            feed()->setProperty("contentY", std::max(feed()->property("originY").toDouble(), y - 300));
            d->settle();
            if (!handedOver && r && !r->objectName().isEmpty() && r->objectName() != name) {
                handedOver = true;
                litWhenHandedOver = lit(r).join(u',');
                if (seen(child(r, QStringLiteral("ttsBorder"))))
                    litWhenHandedOver += QStringLiteral(" and the spoken outline");
            }
        }
        QVERIFY(handedOver);
        QVERIFY2(litWhenHandedOver.isEmpty(), qPrintable(QStringLiteral("shown: ") + litWhenHandedOver));
        QVERIFY2(r, "the row was not kept for reuse");
        QVERIFY2(r->objectName().startsWith(QLatin1String("messageRow_")) && r->objectName() != name,
                 qPrintable(r->objectName()));
        // The clip plays on while the row shows the other message: nothing of it may show there.
        if (left == QLatin1String("spoken"))
            QVERIFY(rig->store().ttsProgress()->isPlaying());
        if (left == QLatin1String("swiped"))
            QTest::mouseRelease(d->window(), Qt::LeftButton, Qt::NoModifier,
                                (from + QPointF(100, 4)).toPoint());

        const auto fresh = [&](QQuickItem *in) -> QString {
            if (in->property("swipeOffsetX").toDouble() != 0)
                return QStringLiteral("swiped by %1").arg(in->property("swipeOffsetX").toDouble());
            if (seen(child(in, QStringLiteral("replyIndicator"))))
                return QStringLiteral("reply indicator shown");
            QQuickItem *body = child(in, QStringLiteral("voiceSyncedBody"));
            if (!body)
                body = child(in, QStringLiteral("plainMessageText"));
            if (!body)
                return QStringLiteral("no text");
            if (body->property("selecting").toBool() ||
                !body->property("selectedText").toString().isEmpty() || body->hasActiveFocus())
                return QStringLiteral("text still selected");
            if (!lit(in).isEmpty())
                return QStringLiteral("lit: ") + lit(in).join(u',');
            if (seen(child(in, QStringLiteral("ttsBorder"))))
                return QStringLiteral("spoken outline shown");
            return {};
        };
        QCOMPARE(fresh(r), QString());
        // Every row in the list, reused from either side, has its bubble and actions on its message's side.
        const auto sides = [&]() -> QString {
            const auto *content = feed()->property("contentItem").value<QQuickItem *>();
            for (QQuickItem *shown : content->childItems()) {
                if (!shown->objectName().startsWith(QLatin1String("messageRow_")))
                    continue;
                for (const char *part : {"bubbleCard", "bubbleActions"}) {
                    QQuickItem *p = child(shown, QLatin1String(part));
                    if (!p || !p->parentItem())
                        return shown->objectName() + QStringLiteral(": no ") + QLatin1String(part);
                    const bool user = shown->property("isUser").toBool();
                    const double want = user ? p->parentItem()->width() - p->width() : 0;
                    if (std::abs(p->x() - want) > 0.5)
                        return QStringLiteral("%1 (%2): %3 at x %4 instead of %5")
                            .arg(shown->objectName(),
                                 user ? QStringLiteral("user") : QStringLiteral("assistant"),
                                 QLatin1String(part))
                            .arg(p->x())
                            .arg(want);
                }
            }
            return {};
        };
        QCOMPARE(sides(), QString());
        // Its text is the new message's.
        const qint64 shownId = r->objectName().mid(int(qstrlen("messageRow_"))).toLongLong();
        const auto shown = std::find_if(rig->store().messages().cbegin(), rig->store().messages().cend(),
                                        [&](const OrloMessage &m) { return m.id == shownId; });
        QVERIFY(shown != rig->store().messages().cend());
        QCOMPARE(child(r, QStringLiteral("messageText"))->property("text").toString(),
                 OrloKit::cleanForDisplay(shown->text));
        if (left == QLatin1String("spoken")) {
            QVERIFY(rig->store().ttsProgress()->isPlaying());
            rig->store().stopTtsPlayback();
        }

        // And back at the end, the reply's row (whichever it is now) is as fresh.
        QMetaObject::invokeMethod(feed(), "positionViewAtEnd");
        d->settle();
        QTRY_VERIFY(row(reply.id));
        ViewDriver::wait(300); // past any fade a fresh row would still run
        QCOMPARE(fresh(row(reply.id)), QString());
        QCOMPARE(row(reply.id)->property("swipeOffsetX").toDouble(), 0.0);
        QCOMPARE(sides(), QString());
    }

    // What a scroll step costs grows with what the scene holds under the list. Rows the feed keeps aside
    // for reuse leave the window (no nodes of theirs stay in the scene), and none of the items in the rows
    // watches where it lies in the view (an empty Text does, and then every scroll step visits every item
    // of every row). Rows with a quote show it, before and after being reused.
    void rowsKeptAsideLeaveTheScene() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QList<FakePcConversation::MessageSeed> messages = varied(QStringLiteral("Aside"), 100);
        for (int i = 0; i < messages.size(); i += 5)
            messages[i].replyToText = QStringLiteral("Quoted %1").arg(i);
        rig->conversation().putMessages(QStringLiteral("aside"), QStringLiteral("Aside"), messages);
        QVERIFY(rig->openConversation(QStringLiteral("aside")));
        QTRY_VERIFY(feed() && feed()->property("count").toInt() == 100);
        QTRY_VERIFY_WITH_TIMEOUT(endInView(), 5000);
        QTRY_VERIFY(!controller()->property("isHoldingEnd").toBool());
        auto *content = feed()->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);

        // Every row the list has made so far (a row kept aside is in no item's children).
        QList<QPointer<QQuickItem>> made;
        const auto note = [&] {
            for (QQuickItem *r : content->childItems())
                if (r->metaObject()->indexOfProperty("pooled") >= 0 && !made.contains(r))
                    made << r;
        };
        const auto problems = [&]() -> QStringList {
            QStringList out;
            int aside = 0;
            for (QQuickItem *r : std::as_const(made)) {
                if (!r)
                    continue;
                if (r->property("pooled").toBool()) {
                    ++aside;
                    if (r->parentItem() || r->window())
                        out << QStringLiteral("a row kept aside is still in the window");
                } else if (r->parentItem() != content) {
                    out << r->objectName() + QStringLiteral(" shows a message outside the list");
                }
            }
            QList<QQuickItem *> stack{content};
            while (!stack.isEmpty()) {
                QQuickItem *i = stack.takeLast();
                if (i->flags().testFlag(QQuickItem::ItemObservesViewport))
                    out << QStringLiteral("%1 \"%2\" watches the view")
                               .arg(QLatin1String(i->metaObject()->className()),
                                    i->property("text").toString());
                stack << i->childItems();
            }
            for (QQuickItem *r : content->childItems()) {
                if (!r->objectName().startsWith(QLatin1String("messageRow_")))
                    continue;
                const qint64 id = r->objectName().mid(int(qstrlen("messageRow_"))).toLongLong();
                const auto m = std::find_if(rig->store().messages().cbegin(), rig->store().messages().cend(),
                                            [&](const OrloMessage &x) { return x.id == id; });
                if (m == rig->store().messages().cend())
                    continue;
                QQuickItem *pill = child(r, QStringLiteral("replyQuotePill"));
                if (m->hasReplyToText() != seen(pill)) {
                    out << r->objectName() + (seen(pill) ? QStringLiteral(": a quote it has not")
                                                         : QStringLiteral(": its quote missing"));
                } else if (seen(pill)) {
                    // The pill takes its own room, above the message's text.
                    QQuickItem *text = child(r, QStringLiteral("messageText"));
                    const QRectF p = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height()));
                    const QRectF t = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
                    if (p.height() < 16 || p.bottom() > t.top())
                        out << QStringLiteral("%1: quote at %2..%3, text from %4")
                                   .arg(r->objectName())
                                   .arg(p.top())
                                   .arg(p.bottom())
                                   .arg(t.top());
                }
            }
            if (aside == 0)
                out << QStringLiteral("no row kept aside");
            return out;
        };

        // Up a third of a screen at a time, then back down: rows leave the list and come back into it.
        QMetaObject::invokeMethod(feed(), "movementStarted");
        for (int i = 0; i < 30; ++i) {
            note();
            const double y = feed()->property("contentY").toDouble();
            feed()->setProperty("contentY", std::max(feed()->property("originY").toDouble(), y - 300));
            d->settle();
        }
        note();
        QStringList found = problems();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
        QMetaObject::invokeMethod(feed(), "positionViewAtEnd");
        d->settle();
        QTRY_VERIFY(row(rig->store().messages().constLast().id));
        note();
        found = problems();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
    }

    // Glass shows nothing legible of what lies behind it: the header's capsule and buttons, the composer,
    // the staged strip and the open drawer's panel look (nearly) the same with the conversation's text
    // behind them and with nothing there. Blurred where effects draw; a plain tint on the software
    // renderer.
    void glassHidesTheTextBehindIt_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void glassHidesTheTextBehindIt() {
        QFETCH(bool, dark);
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        d->setViewProperty(
            "palette", QVariant::fromValue(dark ? OrloPalette::darkPalette() : OrloPalette::lightPalette()));
        QTRY_COMPARE(d->find(QStringLiteral("drawer"))->property("isDark").toBool(), dark);
        QList<FakePcConversation::MessageSeed> many;
        for (int i = 0; i < 30; ++i)
            many << seed(
                i % 2 ? QStringLiteral("orlo") : QStringLiteral("user"),
                QStringLiteral("WWWW MMMM %1 dense black text that runs across the whole bubble, line "
                               "after line, so that glass over it has letters behind it everywhere.")
                    .arg(i));
        rig->conversation().putMessages(QStringLiteral("dense"), QStringLiteral("Dense"), many);
        QVERIFY(rig->openConversation(QStringLiteral("dense")));
        QTRY_COMPARE(rig->store().messages().constLast().text, many.constLast().text);
        rig->store().addPendingImage(QImage(40, 30, QImage::Format_RGB32));
        QTRY_VERIFY(shown(QStringLiteral("stagedAttachmentsStrip")));
        QTRY_VERIFY(!controller()->isHoldingEnd());
        // Rows under the header and under the composer.
        feed()->setProperty("contentY", feed()->property("contentY").toDouble() - 260);
        QQuickItem *loader = d->find(QStringLiteral("conversationLoader"));
        const QStringList surfaces{QStringLiteral("titleCapsule"), QStringLiteral("drawerButton"),
                                   QStringLiteral("capsule"), QStringLiteral("stagedAttachmentsStrip")};
        const auto worstDifference = [&](const QStringList &names) {
            ViewDriver::wait(300);
            const QImage with = d->grab();
            loader->setVisible(false);
            ViewDriver::wait(300);
            const QImage without = d->grab();
            loader->setVisible(true);
            QStringList out;
            for (const QString &name : names) {
                QQuickItem *item = d->find(name);
                // Well inside the outline: clear of rounded corners and of the rim.
                const double in = std::min(item->width(), item->height()) * 0.3;
                const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                                     .adjusted(in, in, -in, -in);
                const double sx = with.width() / double(d->window()->width());
                int worst = 0;
                for (int y = int(r.top() * sx); y < int(r.bottom() * sx); ++y) {
                    for (int x = int(r.left() * sx); x < int(r.right() * sx); ++x) {
                        const QRgb a = with.pixel(x, y);
                        const QRgb b = without.pixel(x, y);
                        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                          std::abs(qBlue(a) - qBlue(b))});
                    }
                }
                out << QStringLiteral("%1:%2").arg(name).arg(worst);
            }
            return out;
        };
        // Letters through glass differ from the bare background by well over this.
        const auto legible = [](const QStringList &report) {
            for (const QString &entry : report) {
                if (entry.section(QLatin1Char(':'), 1).toInt() > 40)
                    return true;
            }
            return false;
        };
        const QStringList chrome = worstDifference(surfaces);
        QVERIFY2(!legible(chrome), qPrintable(chrome.join(QLatin1Char(' '))));

        QVERIFY(d->click(QStringLiteral("drawerButton")));
        ViewDriver::wait(500); // the panel comes to rest
        const QStringList panel = worstDifference({QStringLiteral("drawerPanel")});
        QVERIFY2(!legible(panel), qPrintable(panel.join(QLatin1Char(' '))));
    }

    // What a row shows reaches the screen as it changes, on the software renderer too, in rows made as
    // the screen opens on a conversation with pictures: each tile's spinner turns while its picture is
    // on the way, the picture shows once its bytes arrive (long after the row was first drawn), and a
    // file card says so once its download has ended. Judged by the window's pixels.
    void rowChangesReachTheScreen() {
        StoreRig::Options o;
        o.media = true;
        o.activeCid = QStringLiteral("media");
        o.connect = false;
        rig = std::make_unique<StoreRig>(o);
        QVERIFY(rig->ready());
        // Every picture waits until the rows have been drawn with their spinners.
        FakePcConversation *conversation = &rig->conversation();
        rig->pc().setHandler(QStringLiteral("GET"), QStringLiteral("/api/orlo/image"),
                             [conversation](const FakePc::Request &r) {
                                 FakePc::Reply reply = FakePc::Reply::raw(
                                     conversation->imageBytes(r.query.queryItemValue(QStringLiteral("id"))),
                                     "image/png");
                                 reply.seal = false;
                                 reply.hold = true;
                                 return reply;
                             });
        // The screen is up before the conversation arrives: its rows are made as it opens. Tall enough
        // for every row of the conversation to be in view.
        const QSize window(kWindow.width(), 1500);
        d = std::make_unique<ViewDriver>(&rig->store());
        QVERIFY2(d->load(QStringLiteral("ContentView"), {}, window), qPrintable(d->errors()));
        QVERIFY(rig->connectAndLoad());
        QTRY_COMPARE(rig->store().activeCid(), QStringLiteral("media"));
        const QStringList ids{QStringLiteral("img-sunrise"), QStringLiteral("img-lake"),
                              QStringLiteral("img-town"), QStringLiteral("img-forest")};
        QTRY_VERIFY(feed() && endInView());
        QTRY_VERIFY(!controller()->isHoldingEnd());
        QTRY_COMPARE(rig->pc().heldCount(), int(ids.size()));

        // The tiles wholly in the clear band between the header and the composer.
        const double bandTop = windowRect(d->find(QStringLiteral("headerBar"))).bottom() + 4;
        const auto clearTiles = [&] {
            QList<QQuickItem *> out;
            for (const QString &id : ids) {
                QQuickItem *tile = d->find(QStringLiteral("imageTile_") + id);
                if (tile && tile->isVisible() && windowRect(tile).top() > bandTop &&
                    windowRect(tile).bottom() < composerTop() - 4)
                    out << tile;
            }
            return out;
        };
        QTRY_COMPARE(clearTiles().size(), ids.size());
        const QList<QQuickItem *> tiles = clearTiles();
        ViewDriver::wait(300);

        // Spinners turn: two pictures of the window a little apart differ where each spinner is.
        const QImage first = d->grab().scaled(window);
        ViewDriver::wait(180);
        const QImage second = d->grab().scaled(window);
        for (QQuickItem *tile : tiles) {
            QQuickItem *spinner = child(tile, QStringLiteral("imageTileSpinner"));
            QVERIFY(seen(spinner) && spinner->property("active").toBool());
            QVERIFY2(differingPixels(first, second, windowRect(spinner)) > 0,
                     qPrintable(tile->objectName() + QStringLiteral(": the spinner stands still")));
        }
        const QColor frame = d->palette().cardSoftBg();
        for (QQuickItem *tile : tiles)
            QVERIFY(shareUnlike(second, windowRect(tile, 14), frame) < 0.3);

        // The pictures arrive: each tile shows its picture over (nearly) all of it.
        rig->pc().releaseHeld();
        QTRY_VERIFY(std::all_of(ids.cbegin(), ids.cend(), [&](const QString &id) {
            return rig->store().imageCacheIds().contains(id);
        }));
        QTRY_VERIFY(std::all_of(tiles.cbegin(), tiles.cend(), [](QQuickItem *tile) {
            return !child(tile, QStringLiteral("imageTileSpinner"))->property("active").toBool();
        }));
        const QImage shown = d->grab().scaled(window);
        for (QQuickItem *tile : tiles) {
            const double share = shareUnlike(shown, windowRect(tile, 14), frame);
            QVERIFY2(
                share > 0.8,
                qPrintable(
                    QStringLiteral("%1: %2 of it shows the picture").arg(tile->objectName()).arg(share)));
        }

        // A file card: "Downloading..." while the file comes, then what it is now.
        QQuickItem *card = d->find(QStringLiteral("fileCard_file-report"));
        QVERIFY(card);
        QPointF lastCenter(-1, -1);
        QTRY_VERIFY(stillAndClearAtEnd(card, &lastCenter));
        FakePc::Reply file = FakePc::Reply::raw(rig->conversation().fileBytes(QStringLiteral("file-report")),
                                                "application/octet-stream");
        file.hold = true;
        file.seal = false;
        rig->pc().queueReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/file"), file);
        QVERIFY(d->click(card));
        QQuickItem *status = child(card, QStringLiteral("fileStatus"));
        QTRY_VERIFY(status->property("text").toString().contains(QStringLiteral("Downloading")));
        QTRY_COMPARE(rig->pc().heldCount(), 1);
        ViewDriver::wait(100);
        const QRect statusRect = windowRect(status);
        const QImage downloading = d->grab().scaled(window);
        rig->pc().releaseHeld();
        QTRY_VERIFY(controller()->activeSheetId().startsWith(QStringLiteral("shareFile_")));
        QTRY_VERIFY(d->find(QStringLiteral("activityShareSheet")));
        ViewDriver::wait(500); // the sheet comes to rest
        controller()->sheetClosed();
        QTRY_VERIFY(!d->find(QStringLiteral("activityShareSheet")));
        QCOMPARE(status->property("text").toString(), QStringLiteral("2.5 MB · Ready to share"));
        ViewDriver::wait(100);
        // The line is as wide as the room beside the card's trailing icon, which shows now.
        QCOMPARE(windowRect(status).topLeft(), statusRect.topLeft());
        const QImage ready = d->grab().scaled(window);
        QVERIFY2(differingPixels(downloading, ready, statusRect) > 20,
                 "the card still says it is downloading");
    }

    // The scroll-to-latest button from far up, after rows have been kept aside and reused on the way:
    // the feed lands with its last row whole above the composer, and shows there what it shows when put
    // at its end at once.
    void jumpToTheEndLandsThere_data() {
        QTest::addColumn<double>("from"); // where the view starts, as a share of the way from the start
        QTest::newRow("a few screens up") << 0.85;
        QTest::newRow("the middle") << 0.5;
        QTest::newRow("near the start") << 0.1;
        QTest::newRow("the very start") << 0.0;
    }
    void jumpToTheEndLandsThere() {
        QFETCH(double, from);
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        rig->conversation().putMessages(QStringLiteral("jump"), QStringLiteral("Jump"),
                                        varied(QStringLiteral("Jump"), 240));
        QVERIFY(rig->openConversation(QStringLiteral("jump")));
        QTRY_VERIFY(feed() && feed()->property("count").toInt() == 240);
        QTRY_VERIFY_WITH_TIMEOUT(endInView(), 5000);
        // The hold ends once the rows in view are built and the end has stayed put for a moment: on a
        // busy machine those frames come slowly (the deadline only bounds a wait for that condition).
        QTRY_VERIFY2_WITH_TIMEOUT(!controller()->isHoldingEnd(), qPrintable(endState()), 20000);

        // Up a screen at a time, as a reader does, so rows leave the list and are reused.
        QMetaObject::invokeMethod(feed(), "movementStarted");
        const double end = feed()->property("contentY").toDouble();
        for (int i = 0; i < 400; ++i) {
            const double origin = feed()->property("originY").toDouble();
            const double y = feed()->property("contentY").toDouble();
            const double target = origin + (end - origin) * from;
            if (y <= target + 1)
                break;
            feed()->setProperty("contentY", std::max(target, y - 700));
            d->settle();
        }
        QTRY_VERIFY(!controller()->isUserNearBottom());
        QQuickItem *latest = d->find(QStringLiteral("scrollToLatestButton"));
        QTRY_VERIFY(latest->isVisible() && latest->opacity() == 1.0);
        QVERIFY(d->click(latest));
        QTRY_VERIFY(!feed()->property("endScrollRunning").toBool());
        QTRY_VERIFY2_WITH_TIMEOUT(!controller()->isHoldingEnd(), qPrintable(endState()), 20000);
        // The button fades out once the end is reached; on a busy machine that can outlast a short wait.
        QTRY_COMPARE(latest->opacity(), 0.0);
        ViewDriver::wait(200);
        const QString lastRow = QStringLiteral("messageRow_%1").arg(rig->store().messages().constLast().id);
        QVERIFY2(lastRowBottom() <= composerTop() && lastRowBottom() > composerTop() - 60,
                 qPrintable(QStringLiteral("the last row ends at %1, the composer starts at %2")
                                .arg(lastRowBottom())
                                .arg(composerTop())));
        QVERIFY(endInView());
        const QImage landed = d->grab().scaled(kWindow);
        QMetaObject::invokeMethod(feed(), "positionViewAtEnd");
        ViewDriver::wait(300);
        const QImage atEnd = d->grab().scaled(kWindow);
        const QRect band(0, 0, kWindow.width(), int(composerTop()));
        QVERIFY2(differingPixels(landed, atEnd, band) == 0,
                 qPrintable(QStringLiteral("%1 pixels above the composer differ from the end's")
                                .arg(differingPixels(landed, atEnd, band))));
        QVERIFY(row(rig->store().messages().constLast().id));
        QCOMPARE(row(rig->store().messages().constLast().id)->objectName(), lastRow);
    }

    // The window resized at the end of a conversation, narrower, shorter, wider and back: the rows
    // re-wrap to the new width, taller or shorter, and the last one still ends just above the composer,
    // with no scroll-to-latest button.
    void resizeKeepsTheEnd_data() {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::newRow("narrower and shorter") << QSize(430, 932) << QList<QSize>{QSize(360, 640)};
        QTest::newRow("narrower only") << QSize(700, 932) << QList<QSize>{QSize(430, 932)};
        QTest::newRow("shorter only") << QSize(430, 932) << QList<QSize>{QSize(430, 600)};
        QTest::newRow("wider and back") << QSize(430, 932) << QList<QSize>{QSize(700, 932), QSize(430, 932)};
        QTest::newRow("smaller and back")
            << QSize(430, 932) << QList<QSize>{QSize(360, 640), QSize(430, 932), QSize(320, 932)};
    }
    void resizeKeepsTheEnd() {
        QFETCH(QSize, from);
        QFETCH(QList<QSize>, sizes);
        QVERIFY2(start({}, from), d ? qPrintable(d->errors()) : "no rig");
        QList<FakePcConversation::MessageSeed> rows = varied(QStringLiteral("Resize"), 30);
        // The last reply long enough to take several more lines when the window narrows.
        rows << seed(QStringLiteral("orlo"),
                     QStringLiteral("The last reply, long enough to wrap over many lines of its bubble: it "
                                    "says what the machine did, which files it touched, how long each step "
                                    "took and what is left for tomorrow, so that a narrower window makes it "
                                    "markedly taller and a wider one shorter again."));
        rig->conversation().putMessages(QStringLiteral("resize"), QStringLiteral("Resize"), rows);
        QVERIFY(rig->openConversation(QStringLiteral("resize")));
        QTRY_VERIFY(feed() && feed()->property("count").toInt() == rows.size());
        QTRY_VERIFY_WITH_TIMEOUT(endInView(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller()->isHoldingEnd(), 5000);
        const auto justAboveTheComposer = [&] {
            return endInView() && lastRowBottom() > composerTop() - 60;
        };
        QVERIFY(justAboveTheComposer());

        int width = from.width();
        for (const QSize &size : sizes) {
            const double heightBefore = row(rig->store().messages().constLast().id)->height();
            resizeWindow(size);
            QTRY_VERIFY2_WITH_TIMEOUT(
                justAboveTheComposer(),
                qPrintable(QStringLiteral("%1x%2: the last row ends at %3, the composer "
                                          "starts at %4")
                               .arg(size.width())
                               .arg(size.height())
                               .arg(lastRowBottom())
                               .arg(composerTop())),
                3000);
            // And stays there once the rows have settled.
            QTRY_VERIFY_WITH_TIMEOUT(!controller()->isHoldingEnd(), 5000);
            ViewDriver::wait(200);
            QVERIFY2(justAboveTheComposer(),
                     qPrintable(QStringLiteral("%1x%2, settled: the last row ends at %3, the composer "
                                               "starts at %4")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(lastRowBottom())
                                    .arg(composerTop())));
            QVERIFY(composerTop() + d->find(QStringLiteral("composer"))->height() <= size.height());
            // The rows did re-wrap where the width changed.
            if (size.width() != width)
                QVERIFY(row(rig->store().messages().constLast().id)->height() != heightBefore);
            width = size.width();
        }
    }

    // The composer grows (lines of text, a reply quote, staged pictures): the feed keeps its last row
    // above it and stays at its end; shrunk again, the room goes back to the resting 104.
    void tallComposerKeepsTheLastRowInView() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QList<FakePcConversation::MessageSeed> many;
        for (int i = 0; i < 24; ++i) {
            many << seed(i % 2 ? QStringLiteral("orlo") : QStringLiteral("user"),
                         QStringLiteral("Message %1 with enough words to take a line or two.").arg(i));
        }
        rig->conversation().putMessages(QStringLiteral("long"), QStringLiteral("Long"), many);
        QVERIFY(rig->openConversation(QStringLiteral("long")));
        QTRY_VERIFY(feed());
        QTRY_COMPARE(feed()->property("count").toInt(), 24);
        QTRY_VERIFY(feed()->property("contentY").toDouble() - feed()->property("originY").toDouble() > 500 &&
                    feed()->property("atYEnd").toBool() && !feed()->property("endScrollRunning").toBool());
        const qint64 lastId = rig->store().messages().constLast().id;
        QQuickItem *composer = d->find(QStringLiteral("composer"));
        QVERIFY(composer);
        const auto lastRowBottom = [&] {
            QQuickItem *last = row(lastId);
            return last ? last->mapToScene(QPointF(0, last->height())).y() : 1e9;
        };
        const auto composerTop = [&] {
            return composer->mapToScene(QPointF(0, 0)).y();
        };
        const auto endIsClear = [&] {
            d->settle();
            return lastRowBottom() <= composerTop() && controller()->isUserNearBottom() &&
                   feed()->property("atYEnd").toBool();
        };
        QVERIFY(endIsClear());
        QCOMPARE(feed()->property("bottomInset").toDouble(), 104.0);
        const double restingComposer = composer->height();

        // Several lines of text.
        QVERIFY(d->click(QStringLiteral("voiceCenterSurface")));
        QTRY_VERIFY(shown(QStringLiteral("composerTextInput")));
        QVERIFY(d->focus(QStringLiteral("composerTextEdit")));
        d->type(
            QStringLiteral("A question that goes on and on, long enough to wrap onto several lines of the "
                           "composer so that it stands well above its resting height over the feed."));
        QTRY_VERIFY(composer->height() > restingComposer + 40);
        QTRY_VERIFY(feed()->property("bottomInset").toDouble() > 104.0);
        QTRY_VERIFY(endIsClear());

        // A reply quote and two staged pictures on top of that.
        rig->store().setActiveReplyQuote(rig->store().messages().constFirst());
        rig->store().addPendingImage(QImage(40, 30, QImage::Format_RGB32));
        rig->store().addPendingImage(QImage(30, 40, QImage::Format_RGB32));
        QTRY_VERIFY(composer->height() > restingComposer + 150);
        QTRY_VERIFY(endIsClear());

        // Read further up: the composer growing again leaves the position alone.
        d->drag(QPointF(215, 200), QPointF(215, 500), 20);
        QTRY_VERIFY(!controller()->isUserNearBottom());
        QTRY_VERIFY(!feed()->property("moving").toBool());
        const double top = feed()->property("contentY").toDouble();
        rig->store().addPendingImage(QImage(30, 30, QImage::Format_RGB32));
        d->settle();
        ViewDriver::wait(250);
        QCOMPARE(feed()->property("contentY").toDouble(), top);
        QVERIFY(!controller()->isUserNearBottom());

        // Back at the end, everything unstaged and the draft gone: the resting room again.
        controller()->pressScrollToLatest();
        QTRY_VERIFY(endIsClear());
        rig->store().setActiveReplyQuote(std::nullopt);
        while (!rig->store().pendingAttachments().isEmpty())
            rig->store().removePendingImage(rig->store().pendingAttachments().constFirst().id);
        controller()->setDraftText(QString());
        QTRY_COMPARE(feed()->property("bottomInset").toDouble(), 104.0);
        QTRY_VERIFY(endIsClear());
    }

    // A tap on a file not yet on this computer downloads it and opens the share sheet when it arrives,
    // even when its row is gone by then.
    void fileTapEndsInTheShareSheet() {
        StoreRig::Options o;
        o.media = true;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(rig->openConversation(QStringLiteral("media")));
        QTRY_VERIFY(d->find(QStringLiteral("fileCard_file-report")));
        QQuickItem *card = d->find(QStringLiteral("fileCard_file-report"));
        QTRY_VERIFY(card->isVisible() && card->width() > 0);
        // Tap only once the card has stopped moving, on screen and clear of the chrome.
        QVERIFY(d->find(QStringLiteral("composer")));
        QPointF lastCenter(-1, -1);
        QTRY_VERIFY(stillAndClearAtEnd(card, &lastCenter));
        const QString status = child(card, QStringLiteral("fileStatus"))->property("text").toString();
        QCOMPARE(status, QStringLiteral("2.5 MB · Tap to save"));

        FakePc::Reply held = FakePc::Reply::raw(rig->conversation().fileBytes(QStringLiteral("file-report")),
                                                "application/octet-stream");
        held.hold = true;
        held.seal = false;
        rig->pc().queueReply(QStringLiteral("GET"), QStringLiteral("/api/orlo/file"), held);
        d->haptics().impacts.clear();
        QVERIFY(d->click(card));
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/file")));
        QCOMPARE(d->haptics().impacts, QList<Impact>{Impact::Light});
        QTRY_VERIFY(child(card, QStringLiteral("fileStatus"))
                        ->property("text")
                        .toString()
                        .contains(QStringLiteral("Downloading")));
        // A second tap while it downloads does nothing.
        QVERIFY(d->click(card));
        QCOMPARE(d->haptics().impacts.size(), 1);

        // The row goes away (another conversation), then the file arrives.
        QVERIFY(rig->openConversation(QStringLiteral("c1")));
        QTRY_VERIFY(!d->find(QStringLiteral("fileCard_file-report")));
        QTRY_COMPARE(rig->pc().heldCount(), 1);
        rig->pc().releaseHeld();
        QTRY_VERIFY(controller()->activeSheetId().startsWith(QStringLiteral("shareFile_ovalin_file_")));
        QTRY_VERIFY(d->find(QStringLiteral("activityShareSheet")));
        QVERIFY(d->find(QStringLiteral("shareFileName"))
                    ->property("text")
                    .toString()
                    .endsWith(QStringLiteral("Trip report.pdf")));
    }

    // "Save a copy" on the share sheet asks in the kit's panel where the copy goes: it opens in
    // Downloads with the file's name, saves the whole file there, asks before replacing one, never takes
    // a folder's name, keeps every tap to itself, and a cancel writes nothing.
    void shareSheetSavesACopyWhereTheUserChooses() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });
        QDir h(home.path());
        for (const char *folder : {"Downloads", "Documents"})
            QVERIFY(h.mkpath(QString::fromLatin1(folder)));
        const QDir downloads(h.filePath(QStringLiteral("Downloads")));
        const auto listed = [&] {
            return downloads.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        };
        const auto bytesOf = [&](const QString &name) {
            QFile f(downloads.filePath(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };

        StoreRig::Options o;
        o.media = true;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(rig->openConversation(QStringLiteral("media")));
        const QByteArray report = rig->conversation().fileBytes(QStringLiteral("file-report"));
        QVERIFY(!report.isEmpty());
        QTRY_VERIFY(d->find(QStringLiteral("fileCard_file-report")));
        QQuickItem *card = d->find(QStringLiteral("fileCard_file-report"));
        QPointF lastCenter(-1, -1);
        const auto openShareSheet = [&] {
            if (!QTest::qWaitFor([&] { return stillAndClearAtEnd(card, &lastCenter); }, 10000) ||
                !d->click(card))
                return false;
            return QTest::qWaitFor([&] {
                QQuickItem *sheet = d->find(QStringLiteral("activityShareSheet"));
                QQuickItem *sheetCard = d->find(QStringLiteral("sheetCard"));
                return sheet && sheetCard &&
                       qAbs(sheetCard->y() - (kWindow.height() - sheetCard->height())) < 0.5;
            });
        };
        QObject *panel = nullptr;
        const auto openPanel = [&] {
            if (!d->click(QStringLiteral("shareSaveChoice")))
                return false;
            return QTest::qWaitFor([&] {
                panel = d->findObject(QStringLiteral("savePickerPanel"));
                return panel && panel->property("opened").toBool();
            });
        };
        const auto text = [&](const char *name) {
            QQuickItem *item = d->find(QString::fromLatin1(name));
            return item && item->isVisible() ? item->property("text").toString() : QString();
        };
        const auto selectAllAndType = [&](const QString &name) {
            d->key(Qt::Key_A, Qt::ControlModifier);
            d->type(name);
        };
        // Opens in Downloads with the file's name, its stem selected for typing over.
        QVERIFY(openShareSheet());
        const QString sheetId = controller()->activeSheetId();
        QVERIFY(sheetId.startsWith(QStringLiteral("shareFile_")));
        QVERIFY(openPanel());
        QCOMPARE(text("filePickerFolder"), QStringLiteral("Downloads"));
        QCOMPARE(text("filePickerName"), QStringLiteral("Trip report.pdf"));
        QTRY_COMPARE(text("filePickerEmpty"), QStringLiteral("This folder is empty.")); // once listed
        QVERIFY(d->find(QStringLiteral("filePickerSave"))->property("active").toBool());

        // Modal: a tap on the panel over the sheet's "Open" choice, or over the scrim above the sheet,
        // does nothing below.
        d->clickAt(ViewDriver::centerOf(d->find(QStringLiteral("shareOpenChoice"))));
        d->clickAt(QPointF(kWindow.width() / 2.0, 30));
        d->drag(QPointF(215, 500), QPointF(215, 800), 10);
        d->settle();
        QVERIFY(panel->property("opened").toBool());
        QCOMPARE(controller()->activeSheetId(), sheetId);
        QCOMPARE(rig->store().toastText(), QString());

        // A new name: the whole file is there and the toast says so; the sheet has done its work.
        d->type(QStringLiteral("Copy"));
        QCOMPARE(text("filePickerName"), QStringLiteral("Copy.pdf"));
        QVERIFY(d->click(QStringLiteral("filePickerSave")));
        QTRY_COMPARE(rig->store().toastText(), QStringLiteral("File saved."));
        QCOMPARE(bytesOf(QStringLiteral("Copy.pdf")), report);
        QCOMPARE(listed(), QStringList{QStringLiteral("Copy.pdf")});
        QTRY_COMPARE(controller()->activeSheetId(), QString());
        QTRY_VERIFY(!d->find(QStringLiteral("activityShareSheet")));

        // A folder's name cannot be saved under; a file's is replaced only once agreed.
        QVERIFY(h.mkpath(QStringLiteral("Downloads/sub")));
        {
            QFile old(downloads.filePath(QStringLiteral("Copy.pdf")));
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        }
        rig->store().setToastMessage(std::nullopt);
        QVERIFY(openShareSheet());
        QVERIFY(openPanel());
        QTRY_VERIFY(d->find(QStringLiteral("filePickerRow_sub")));
        QVERIFY(!d->find(QStringLiteral("filePickerRow_Copy.pdf"))->property("pickable").toBool());
        QVERIFY(d->click(QStringLiteral("filePickerRow_Copy.pdf"))); // shown, not picked
        QVERIFY(panel->property("opened").toBool());
        QCOMPARE(text("filePickerName"), QStringLiteral("Trip report.pdf"));
        QVERIFY(d->focus(QStringLiteral("filePickerName")));
        for (const QString &bad : {QStringLiteral("sub"), QStringLiteral(".."), QStringLiteral("a/b.pdf")}) {
            selectAllAndType(bad);
            QCOMPARE(text("filePickerName"), bad);
            QVERIFY2(!d->find(QStringLiteral("filePickerSave"))->property("active").toBool(),
                     qPrintable(bad));
            QVERIFY(!text("filePickerNameNote").isEmpty());
            d->key(Qt::Key_Return);
            d->settle();
            QVERIFY(panel->property("opened").toBool());
            QVERIFY(!d->find(QStringLiteral("filePickerReplaceConfirm"))->isVisible());
        }
        QVERIFY(QFileInfo(downloads.filePath(QStringLiteral("sub"))).isDir());
        selectAllAndType(QStringLiteral("Copy.pdf"));
        QVERIFY(text("filePickerNameNote").isEmpty());
        QQuickItem *confirm = d->find(QStringLiteral("filePickerReplaceConfirm"));
        // Asked, and kept: by its Cancel and by Escape, which leave the panel open.
        QVERIFY(d->click(QStringLiteral("filePickerSave")));
        QTRY_VERIFY(confirm->isVisible());
        QCOMPARE(text("filePickerReplaceTitle"), QStringLiteral("Replace “Copy.pdf”?"));
        QVERIFY(d->click(QStringLiteral("filePickerReplaceCancel")));
        QTRY_VERIFY(!confirm->isVisible());
        QVERIFY(panel->property("opened").toBool());
        QVERIFY(d->click(QStringLiteral("filePickerSave")));
        QTRY_VERIFY(confirm->isVisible());
        d->type(QStringLiteral("x")); // keys go to the question, not the name behind it
        QCOMPARE(text("filePickerName"), QStringLiteral("Copy.pdf"));
        d->key(Qt::Key_Escape);
        QTRY_VERIFY(!confirm->isVisible());
        QVERIFY(panel->property("opened").toBool());
        QCOMPARE(bytesOf(QStringLiteral("Copy.pdf")), QByteArray("old"));
        QCOMPARE(rig->store().toastText(), QString());
        // Agreed: the file holds the copy, and nothing else is left in the folder.
        QVERIFY(d->click(QStringLiteral("filePickerSave")));
        QTRY_VERIFY(confirm->isVisible());
        QVERIFY(d->click(QStringLiteral("filePickerReplace")));
        QTRY_COMPARE(rig->store().toastText(), QStringLiteral("File saved."));
        QCOMPARE(bytesOf(QStringLiteral("Copy.pdf")), report);
        QCOMPARE(listed(), (QStringList{QStringLiteral("Copy.pdf"), QStringLiteral("sub")}));
        QTRY_COMPARE(controller()->activeSheetId(), QString());

        // Cancel writes nothing and leaves the share sheet as it was.
        rig->store().setToastMessage(std::nullopt);
        QVERIFY(openShareSheet());
        QVERIFY(openPanel());
        selectAllAndType(QStringLiteral("Never.pdf"));
        QVERIFY(d->click(QStringLiteral("filePickerCancel")));
        QTRY_VERIFY(!panel->property("opened").toBool());
        QCOMPARE(controller()->activeSheetId(), sheetId);
        QVERIFY(d->find(QStringLiteral("activityShareSheet")));
        QCOMPARE(listed(), (QStringList{QStringLiteral("Copy.pdf"), QStringLiteral("sub")}));
        QCOMPARE(rig->store().toastText(), QString());
    }

    // "Open" hands the other program a copy in Downloads under the file's name (numbered when that is
    // taken), never the program's temporary file: edited there and saved, it survives later starts,
    // which clear the temporary folder of a copy that has ended.
    void openHandsACopyThatOutlivesARestart() {
        TempHome home;
        QVERIFY(home.dir.isValid());
        StoreRig::Options o;
        o.media = true;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        auto *opener = new OrloFakeUrlOpener(&rig->store());
        rig->store().setUrlOpener(opener);
        QVERIFY(rig->openConversation(QStringLiteral("media")));
        const QByteArray report = rig->conversation().fileBytes(QStringLiteral("file-report"));
        QTRY_VERIFY(d->find(QStringLiteral("fileCard_file-report")));
        QQuickItem *card = d->find(QStringLiteral("fileCard_file-report"));
        QPointF lastCenter(-1, -1);
        const QString first = home.downloads() + QStringLiteral("/Trip report.pdf");
        const QString second = home.downloads() + QStringLiteral("/Trip report (1).pdf");
        for (int n = 1; n <= 2; ++n) {
            QVERIFY(QTest::qWaitFor([&] { return stillAndClearAtEnd(card, &lastCenter); }, 10000));
            QVERIFY(d->click(card));
            QTRY_VERIFY(shareSheetAtRest());
            QVERIFY(d->click(QStringLiteral("shareOpenChoice")));
            QTRY_COMPARE(opener->openedUrls().size(), n);
            QTRY_COMPARE(controller()->activeSheetId(), QString());
            if (n == 1) {
                QCOMPARE(opener->openedUrls().last(), QUrl::fromLocalFile(first));
                QCOMPARE(contentOf(first), report);
                // The other program saves its edits in place.
                QFile edited(first);
                QVERIFY(edited.open(QIODevice::WriteOnly) && edited.write("edited") == 6);
            }
        }
        QCOMPARE(opener->openedUrls().last(), QUrl::fromLocalFile(second));
        QCOMPARE(contentOf(second), report);
        QCOMPARE(contentOf(first), QByteArray("edited"));
        QCOMPARE(rig->store().toastText(), QString());

        // This run ends; the next starts (twice) clear its temporary folder, and only that.
        const QString temporary =
            rig->store().downloadedFileUrls().value(QStringLiteral("file-report")).toLocalFile();
        QVERIFY(temporary.startsWith(OrloPrivateTempDir::basePath() + QLatin1Char('/')));
        QVERIFY(QFileInfo::exists(temporary));
        OrloPrivateTempDir::endSession();
        for (int start = 0; start < 2; ++start)
            OrloPrivateTempDir::cleanStale();
        QVERIFY(!QFileInfo::exists(temporary));
        QCOMPARE(contentOf(first), QByteArray("edited"));
        QCOMPARE(contentOf(second), report);
        QCOMPARE(home.downloaded(),
                 (QStringList{QStringLiteral("Trip report (1).pdf"), QStringLiteral("Trip report.pdf")}));
    }

    // On a desktop with no program for the file's type, the desktop's opener starts and then fails
    // ("x-terminal-emulator: not found"): the window says so, with where the copy is, instead of leaving
    // the user waiting for a program that never comes.
    void openSaysWhenNoProgramTakesTheCopy() {
        TempHome home;
        QVERIFY(home.dir.isValid());
        const QString bin = home.path(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        const QString script = bin + QStringLiteral("/xdg-open");
        QVERIFY(writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                      QFile::encodeName(home.path(QStringLiteral("opened-with"))) +
                                      "'\necho 'x-terminal-emulator: not found' >&2\nexit 3\n"));
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + path);
        const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
        StoreRig::Options o;
        o.media = true;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        // The store's own opener, the one the window uses.
        QVERIFY(rig->store().urlOpener() && !qobject_cast<OrloFakeUrlOpener *>(rig->store().urlOpener()));
        QVERIFY(rig->openConversation(QStringLiteral("media")));
        QTRY_VERIFY(d->find(QStringLiteral("fileCard_file-report")));
        QQuickItem *card = d->find(QStringLiteral("fileCard_file-report"));
        QPointF lastCenter(-1, -1);
        QVERIFY(QTest::qWaitFor([&] { return stillAndClearAtEnd(card, &lastCenter); }, 10000));
        QVERIFY(d->click(card));
        QTRY_VERIFY(shareSheetAtRest());
        QVERIFY(d->click(QStringLiteral("shareOpenChoice")));

        const QString copy = home.downloads() + QStringLiteral("/Trip report.pdf");
        const QString says = OrloI18n::tf(QStringLiteral("file_open_no_app_toast"), QStringLiteral("en"),
                                          QStringLiteral("~/Downloads/Trip report.pdf"));
        QTRY_COMPARE_WITH_TIMEOUT(rig->store().toastText(), says, 20000);
        QTRY_VERIFY(d->find(QStringLiteral("toastText")));
        QTRY_COMPARE(d->find(QStringLiteral("toastText"))->property("text").toString(), says);
        // The opener was given the copy, which stays for the user.
        QCOMPARE(contentOf(home.path(QStringLiteral("opened-with"))), QFile::encodeName(copy) + '\n');
        QCOMPARE(contentOf(copy), rig->conversation().fileBytes(QStringLiteral("file-report")));
        QCOMPARE(controller()->activeSheetId(), QString());
    }

    // "Save a copy" of a file that reads slowly (a large one on a USB stick or a network folder) runs
    // while the window goes on drawing and taking taps; Cancel leaves nothing where it was going and the
    // sheet as it was. A copy whose sheet was closed meanwhile still ends saved, and says so.
    void slowSaveKeepsTheWindowDrawing() {
        TempHome home;
        QVERIFY(home.dir.isValid());
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        {
            SlowPipe slow(home.path(QStringLiteral("Big recording.wav")));
            QVERIFY(slow.isValid());
            slow.feed(qint64(32) << 20);
            controller()->presentShareFile(QUrl::fromLocalFile(slow.path));
            QTRY_VERIFY(shareSheetAtRest());
            const QString sheetId = controller()->activeSheetId();
            QVERIFY(openSavePanel());
            QCOMPARE(d->find(QStringLiteral("filePickerName"))->property("text").toString(),
                     QStringLiteral("Big recording.wav"));
            QSignalSpy frames(d->window(), &QQuickWindow::frameSwapped);
            QVERIFY(d->click(QStringLiteral("filePickerSave")));
            // The copy shows on the sheet, and frames keep coming while the file is still being read.
            QTRY_VERIFY(shown(QStringLiteral("shareCopyProgress")));
            QVERIFY(!shown(QStringLiteral("shareSaveChoice")));
            for (int stretch = 0; stretch < 3; ++stretch) {
                const int before = int(frames.count());
                const qint64 fed = slow.fed.load();
                QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= before + 10 && slow.fed.load() > fed, 20000);
            }
            QVERIFY(controller()->fileCopyActive());
            QVERIFY(!slow.finished.load());
            // A tap on Cancel while it runs: nothing is left in Downloads, nothing said, the sheet stays.
            QVERIFY(d->click(QStringLiteral("shareCopyProgressCancel")));
            QTRY_VERIFY(!controller()->fileCopyActive());
            QTRY_VERIFY(slow.finished.load()); // its reader has let go
            QCOMPARE(home.downloaded(), QStringList());
            QCOMPARE(rig->store().toastText(), QString());
            QCOMPARE(controller()->activeSheetId(), sheetId);
            QTRY_VERIFY(shown(QStringLiteral("shareSaveChoice")));
        }

        SlowPipe slow(home.path(QStringLiteral("Second take.wav")));
        QVERIFY(slow.isValid());
        const qint64 size = qint64(8) << 20;
        slow.feed(size);
        controller()->presentShareFile(QUrl::fromLocalFile(slow.path));
        QTRY_VERIFY(shareSheetAtRest() && shown(QStringLiteral("shareSaveChoice")));
        QVERIFY(openSavePanel());
        QVERIFY(d->click(QStringLiteral("filePickerSave")));
        QTRY_VERIFY(shown(QStringLiteral("shareCopyProgress")));
        QVERIFY(!slow.finished.load());
        d->clickAt(QPointF(kWindow.width() / 2.0, 30)); // the scrim above the sheet closes it
        QTRY_COMPARE(controller()->activeSheetId(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!controller()->fileCopyActive(), 60000);
        QCOMPARE(rig->store().toastText(), QStringLiteral("File saved."));
        QCOMPARE(home.downloaded(), QStringList{QStringLiteral("Second take.wav")});
        QCOMPARE(contentOf(home.downloads() + QStringLiteral("/Second take.wav")), QByteArray(size, 'p'));
        QTRY_COMPARE(OrloFileCopyTask::runningWorkers(), 0);
    }

    void sheetsReplaceAndClose() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QQuickItem *host = d->find(QStringLiteral("sheetHost"));
        QVERIFY(host && !host->isVisible());
        QVERIFY(controller()->presentSheetNamed(QStringLiteral("settings")));
        d->settle();
        QVERIFY(host->isVisible());
        QCOMPARE(host->property("currentViewName").toString(), QStringLiteral("OrloSettingsSheetView"));

        // Another sheet replaces it; the same one again leaves it.
        QVERIFY(controller()->presentSheetNamed(QStringLiteral("qrScanner")));
        d->settle();
        QCOMPARE(host->property("currentViewName").toString(), QStringLiteral("QrScannerSheetView"));
        QQuickItem *scanner = d->find(QStringLiteral("qrScannerSheet"));
        QVERIFY(scanner);
        QVERIFY(controller()->presentSheetNamed(QStringLiteral("qrScanner")));
        d->settle();
        QCOMPARE(d->find(QStringLiteral("qrScannerSheet")), scanner);

        // Closing by the scrim, by the page's own button and by Escape all clear the sheet.
        d->clickAt(QPointF(200, 30));
        QCOMPARE(controller()->activeSheetId(), QString());
        QTRY_VERIFY(!host->isVisible());
        // A screen not built yet shows the pending page.
        QVERIFY(controller()->presentSheetNamed(QStringLiteral("feedback")));
        QTRY_COMPARE(d->find(QStringLiteral("sheetCard"))->y(),
                     932 - d->find(QStringLiteral("sheetCard"))->height());
        QCOMPARE(host->property("currentViewName").toString(), QStringLiteral("OrloFeedbackSheetView"));
        QVERIFY(d->click(QStringLiteral("feedbackClose")));
        QCOMPARE(controller()->activeSheetId(), QString());
        QVERIFY(controller()->presentSheetNamed(QStringLiteral("revokeDevices")));
        d->settle();
        QCOMPARE(host->property("currentViewName").toString(), QStringLiteral("OrloDevicesSheetView"));
        d->key(Qt::Key_Escape);
        QCOMPARE(controller()->activeSheetId(), QString());
        controller()->presentLegal(QStringLiteral("privacy"));
        d->settle();
        QCOMPARE(host->property("currentViewName").toString(), QStringLiteral("OrloLegalSheetView"));
        QCOMPARE(d->find(QStringLiteral("legalSheet"))->property("mode").toString(),
                 QStringLiteral("privacy"));
        d->key(Qt::Key_Escape);
        QCOMPARE(controller()->activeSheetId(), QString());

        // The remote-desktop cover holds the remote screen, whose close takes the cover away.
        controller()->openRemoteDesktop();
        d->settle();
        QTRY_VERIFY(d->find(QStringLiteral("remoteDesktopView")));
        QVERIFY(QMetaObject::invokeMethod(d->find(QStringLiteral("remoteDesktopView")), "dismiss"));
        QTRY_VERIFY(!controller()->showRemoteDesktop());
    }

    // The composer is the screen's: what is typed is the screen's draft and the reverse; a send that
    // the PC takes empties both.
    void typingAndSendingReachThePc() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(shown(QStringLiteral("headerBar")));
        QVERIFY(shown(QStringLiteral("composer")));
        QVERIFY(d->click(QStringLiteral("voiceCenterSurface")));
        QTRY_VERIFY(shown(QStringLiteral("composerTextInput")));
        QVERIFY(d->focus(QStringLiteral("composerTextEdit")));
        d->type(QStringLiteral("hello pc"));
        QCOMPARE(draft(), QStringLiteral("hello pc"));
        // Written by the screen, shown by the composer.
        controller()->setDraftText(QStringLiteral("hello again"));
        d->settle();
        QCOMPARE(editor()->property("text").toString(), QStringLiteral("hello again"));

        rig->pc().clearRequests();
        d->haptics().impacts.clear();
        QVERIFY(d->click(QStringLiteral("capsuleButton_send")));
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/text")));
        QCOMPARE(firstSentText(), QStringLiteral("hello again"));
        QCOMPARE(draft(), QString());
        QCOMPARE(editor()->property("text").toString(), QString());
        QCOMPARE(d->haptics().impacts, QList<Impact>{Impact::Medium});
        QTRY_VERIFY(shown(QStringLiteral("voiceCenterSurface")));
    }

    // Not paired: the send is refused, what was typed stays and the store says why.
    void sendWhileUnpairedKeepsTheDraft() {
        StoreRig::Options o;
        o.paired = false;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(d->click(QStringLiteral("voiceCenterSurface")));
        QVERIFY(d->focus(QStringLiteral("composerTextEdit")));
        d->type(QStringLiteral("keep this"));
        QVERIFY(d->click(QStringLiteral("capsuleButton_send")));
        QCOMPARE(draft(), QStringLiteral("keep this"));
        QCOMPARE(editor()->property("text").toString(), QStringLiteral("keep this"));
        QTRY_COMPARE(d->find(QStringLiteral("toastText"))->property("text").toString(),
                     OrloI18n::t(QStringLiteral("not_paired_toast"), QStringLiteral("en")));
        QVERIFY(rig->pc().requestsTo(QStringLiteral("/api/orlo/text")).isEmpty());
    }

    // The header's drawer button opens the drawer; a row loads its conversation and the drawer closes
    // itself, which the screen follows. The screen's flag opens it too.
    void drawerFromTheHeader() {
        StoreRig::Options o;
        o.projects = true;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(!drawer()->property("isOpen").toBool());
        // Closed, the panel is hidden from the start, so the blurred picture behind it is never made.
        QVERIFY(!shown(QStringLiteral("drawerPanel")));
        QCOMPARE(d->findObject(QStringLiteral("drawerPanelGlass"))->property("users").toInt(), 0);
        d->haptics().impacts.clear();
        QVERIFY(d->click(QStringLiteral("drawerButton")));
        QVERIFY(controller()->isDrawerOpen());
        QVERIFY(drawer()->property("isOpen").toBool());
        // The button's own tap and the opening's.
        QCOMPARE(d->haptics().impacts, (QList<Impact>{Impact::Light, Impact::Light}));
        QVERIFY(!shown(QStringLiteral("edgeSwipeStrip")));
        ViewDriver::wait(450); // the panel comes to rest

        const QString before = rig->store().activeCid();
        QString target;
        for (const OrloConversation &c : rig->store().conversations()) {
            if (c.cid != before && conversationRow(c.cid)) {
                target = c.cid;
                break;
            }
        }
        QVERIFY(!target.isEmpty());
        rig->pc().clearRequests();
        QVERIFY(d->click(conversationRow(target)));
        QCOMPARE(rig->store().activeCid(), target);
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/conversations/select")));
        QVERIFY(!drawer()->property("isOpen").toBool());
        QVERIFY(!controller()->isDrawerOpen());
        QVERIFY(shown(QStringLiteral("edgeSwipeStrip")));

        // Both ways: the flag opens the drawer, the scrim closes it and clears the flag.
        controller()->setIsDrawerOpen(true);
        QVERIFY(drawer()->property("isOpen").toBool());
        ViewDriver::wait(450);
        d->clickAt(QPointF(415, 500));
        QVERIFY(!controller()->isDrawerOpen());
        QTRY_VERIFY(!shown(QStringLiteral("drawerPanel")));
        QCOMPARE(d->findObject(QStringLiteral("drawerPanelGlass"))->property("users").toInt(), 0);
        controller()->openDrawer();
        QVERIFY(drawer()->property("isOpen").toBool());
    }

    // The header's remote-desktop button (shown while connected) raises the cover with the remote
    // screen, keyboard dismissed.
    void remoteDesktopFromTheHeader() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QTRY_VERIFY(shown(QStringLiteral("remoteDesktopButton")));
        QObject *cover = d->findObject(QStringLiteral("remoteDesktopCover"));
        QVERIFY(cover && !cover->property("active").toBool());
        d->haptics().impacts.clear();
        QVERIFY(d->click(QStringLiteral("remoteDesktopButton")));
        QVERIFY(controller()->showRemoteDesktop());
        QVERIFY(cover->property("active").toBool());
        QTRY_VERIFY(d->find(QStringLiteral("remoteDesktopView")));
        QCOMPARE(d->haptics().count(Impact::Medium), 1);
        QVERIFY(QMetaObject::invokeMethod(d->find(QStringLiteral("remoteDesktopView")), "dismiss"));
        QTRY_VERIFY(!cover->property("active").toBool());
    }

    // Every other route of the header, the drawer and the composer ends in its sheet or flag.
    void chromeRoutesToSheets() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        struct Route {
            QString button, menu, item, sheet;
        };
        const QList<Route> routes{
            {"connectionChip", "connectionMenu", "connectionMenuItem_scanQr", "qrScanner"},
            {"connectionChip", "connectionMenu", "connectionMenuItem_manualPair", "manualPairing"},
            {"attachmentMenuButton", "attachmentMenu", "attachmentMenuItem_pickPhotoLibrary", "photoPicker"},
            {"attachmentMenuButton", "attachmentMenu", "attachmentMenuItem_pickCamera", "cameraPicker"},
            {"attachmentMenuButton", "attachmentMenu", "attachmentMenuItem_pickVideo", "videoPicker"},
        };
        // The menus are made on their first opening, not at start.
        QVERIFY(!d->findObject(QStringLiteral("connectionMenu")));
        QVERIFY(!d->findObject(QStringLiteral("attachmentMenu")));
        QVERIFY(!controller()->popupOpen());
        for (const Route &r : routes) {
            QVERIFY2(pickFromMenu(r.button, r.menu, r.item), qPrintable(r.item));
            QCOMPARE(controller()->activeSheetId(), r.sheet);
            // Its page is shown (a screen not built yet says so), and closes again.
            QTRY_VERIFY(shown(QStringLiteral("sheetHost")));
            controller()->sheetClosed();
            QTRY_VERIFY(!shown(QStringLiteral("sheetHost")));
            QTRY_VERIFY(!controller()->popupOpen());
        }

        // The drawer's settings footer closes the drawer first, then the settings open.
        QVERIFY(d->click(QStringLiteral("drawerButton")));
        ViewDriver::wait(450);
        QVERIFY(d->click(QStringLiteral("drawerSettings")));
        QVERIFY(!controller()->isDrawerOpen());
        QTRY_COMPARE(controller()->activeSheetId(), QStringLiteral("settings"));
        controller()->sheetClosed();
        QTRY_VERIFY(!shown(QStringLiteral("sheetHost")));

        // A staged picture's edit opens the studio case for exactly that picture.
        rig->store().addPendingImage(QImage(40, 30, QImage::Format_RGB32));
        rig->store().addPendingImage(QImage(30, 40, QImage::Format_RGB32));
        d->settle();
        const QString second = OrloAttachmentStaging::uuidText(rig->store().pendingAttachments().at(1).id);
        QTRY_VERIFY(shown(QStringLiteral("stagedImageEdit_") + second));
        QVERIFY(d->click(QStringLiteral("stagedImageEdit_") + second));
        QCOMPARE(controller()->activeSheetId(), QStringLiteral("editAttachment_") + second);
        controller()->sheetClosed();
        QTRY_VERIFY(!shown(QStringLiteral("sheetHost")));

        // The file item opens the importer, which is made only then.
        QVERIFY(!controller()->showFileImporter());
        QVERIFY(!d->findObject(QStringLiteral("fileImporterPanel")));
        d->haptics().impacts.clear();
        QVERIFY(pickFromMenu(QStringLiteral("attachmentMenuButton"), QStringLiteral("attachmentMenu"),
                             QStringLiteral("attachmentMenuItem_pickFile")));
        QVERIFY(controller()->showFileImporter());
        QCOMPARE(d->haptics().count(Impact::Light), 1);
        QObject *importer = d->findObject(QStringLiteral("fileImporterPanel"));
        QVERIFY(importer);
        QTRY_VERIFY(importer->property("opened").toBool());
        // Cancelled: nothing staged, the flag down again.
        QVERIFY(d->click(QStringLiteral("filePickerCancel")));
        QTRY_VERIFY(!controller()->showFileImporter());
        QVERIFY(!rig->store().pendingFile());
    }

    void liveStripAndToast() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QQuickItem *strip = d->find(QStringLiteral("liveTaskStrip"));
        QVERIFY(!strip->isVisible());
        // The strip and the toast are made the first time they show, and kept.
        QVERIFY(!d->find(QStringLiteral("liveStatusText")));
        QVERIFY(!d->find(QStringLiteral("toastText")));
        rig->prefs().setShowLiveTasks(true);
        rig->store().setStatusText(QStringLiteral("  🔎 Looking at the screen  "));
        rig->store().setServerBusy(true);
        QTRY_VERIFY(strip->isVisible());
        QTRY_COMPARE(d->find(QStringLiteral("liveStatusText"))->property("text").toString(),
                     QStringLiteral("Looking at the screen"));
        rig->store().setStatusText(QStringLiteral("<orlo></orlo>"));
        QTRY_COMPARE(d->find(QStringLiteral("liveStatusText"))->property("text").toString(),
                     QStringLiteral("Processing..."));
        rig->prefs().setShowLiveTasks(false);
        QTRY_VERIFY(!strip->isVisible());
        QVERIFY(d->find(QStringLiteral("liveStatusText")));

        rig->store().showToast(QStringLiteral("Saved <b>it</b>"));
        QQuickItem *capsule = d->find(QStringLiteral("toastCapsule"));
        QTRY_VERIFY(capsule->isVisible());
        QCOMPARE(d->find(QStringLiteral("toastText"))->property("text").toString(),
                 QStringLiteral("Saved <b>it</b>"));
        QTRY_COMPARE(capsule->y(), 64.0);
        // Above the drawer, and it takes no touches.
        QQuickItem *overlay = d->find(QStringLiteral("toastOverlay"));
        QVERIFY(overlay->z() > d->find(QStringLiteral("drawer"))->z());
        QVERIFY(!overlay->isEnabled());
    }
};

QTEST_MAIN(tst_ContentView)
#include "tst_ContentView.moc"
