// Overlays over the chat screen are modal, driven like a finger would on the real screen over the real
// store: a tap anywhere on a sheet, the drawer or a menu that lies over a live chat item (a hero
// suggestion, a file card, a picture, a bubble's Reply or Copy) does only the overlay's work; a wheel
// or a drag on a sheet leaves the feed where it is; a stroke in the studio is drawn whole over the
// bubbles' swipe-to-reply. An open sheet follows a theme or language chosen meanwhile, and a toast
// raised while a sheet is open is drawn above it.

#include "StoreRig.h"
#include "ViewDriver.h"

#include "platform/OrloFakeUrlOpener.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "records/OrloThemeResolver.h"
#include "store/conversation/OrloAttachmentStaging.h"
#include "store/OrloAppStore.h"
#include "ui/chat/ContentViewController.h"
#include "ui/media/ImagePreviewCropSheetController.h"
#include "ui/media/StudioGeometry.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtTest>

namespace {

const QSize kWindow(430, 932);

// The chat screen as the window holds it: its palette and language follow the store.
const QByteArray kWindowContent = R"(
import QtQuick
import Ovalin
Item {
    id: host
    property QtObject store
    implicitWidth: 430
    implicitHeight: 932
    ContentView {
        anchors.fill: parent
        store: host.store
    }
}
)";

// Every visible item under `root` whose objectName starts with one of the prefixes.
void collect(QQuickItem *item, const QStringList &prefixes, QList<QQuickItem *> &out) {
    if (!item || !item->isVisible())
        return;
    for (const QString &prefix : prefixes) {
        if (item->objectName().startsWith(prefix)) {
            out << item;
            break;
        }
    }
    for (QQuickItem *child : item->childItems())
        collect(child, prefixes, out);
}

void wheelAt(QQuickWindow *window, QPointF pos, int deltaY) {
    QWheelEvent event(pos, window->mapToGlobal(pos), QPoint(), QPoint(0, deltaY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &event);
}

} // namespace

class tst_OrloSheetHost : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreRig> rig;
    std::unique_ptr<ViewDriver> d;
    std::unique_ptr<OrloFakeUrlOpener> opener;

    ContentViewController *controller() const {
        return d->find(QStringLiteral("contentView"))
            ->property("controller")
            .value<ContentViewController *>();
    }
    QQuickItem *feed() const { return d->find(QStringLiteral("messageFeed")); }

    bool start(StoreRig::Options options = {}) {
        rig = std::make_unique<StoreRig>(options);
        if (!rig->ready())
            return false;
        // Nothing a sheet's button opens leaves the test.
        opener = std::make_unique<OrloFakeUrlOpener>();
        rig->store().setUrlOpener(opener.get());
        d = std::make_unique<ViewDriver>(&rig->store());
        return d->loadSource(kWindowContent, {}, kWindow);
    }

    bool openEmptyConversation() {
        rig->conversation().putMessages(QStringLiteral("empty"), QStringLiteral("Empty"), {});
        rig->store().selectConversation(QStringLiteral("empty"));
        return QTest::qWaitFor([&] {
            return rig->store().activeCid() == QLatin1String("empty") && rig->store().messages().isEmpty() &&
                   d->find(QStringLiteral("suggestion_0"));
        });
    }

    // The media conversation at rest at its end: pictures, two file cards, bubbles with their actions.
    bool openMediaConversation() {
        if (!rig->openConversation(QStringLiteral("media")))
            return false;
        return QTest::qWaitFor([&] {
                   return feed() && d->find(QStringLiteral("fileCard_file-report")) &&
                          feed()->property("atYEnd").toBool() && !feed()->property("moving").toBool();
               }) &&
               settledFeed();
    }
    // Rows above grow as their pictures arrive: wait until the feed stops moving its rows.
    bool settledFeed() {
        double last = -1;
        return QTest::qWaitFor(
            [&] {
                QQuickItem *card = d->find(QStringLiteral("fileCard_file-report"));
                d->settle();
                const double y = card ? card->mapToScene(QPointF(0, 0)).y() : -2;
                const bool still = qFuzzyCompare(y + 10, last + 10);
                last = y;
                return still;
            },
            8000);
    }

    // Centres of the live chat items on screen, by name.
    QList<QPair<QString, QPointF>> chatTargets() const {
        QList<QQuickItem *> items;
        collect(d->find(QStringLiteral("conversationLoader")),
                {QStringLiteral("suggestion_"), QStringLiteral("heroOrb"), QStringLiteral("fileCard_"),
                 QStringLiteral("imageTile_"), QStringLiteral("replyButton"), QStringLiteral("copyButton")},
                items);
        QList<QPair<QString, QPointF>> out;
        for (QQuickItem *item : items) {
            const QPointF c = ViewDriver::centerOf(item);
            if (c.x() > 2 && c.y() > 2 && c.x() < kWindow.width() - 2 && c.y() < kWindow.height() - 2)
                out.append({item->objectName(), c});
        }
        return out;
    }

    // What a tap that reached the chat would have done; empty while the chat did nothing.
    QString chatActed() const {
        QStringList acted;
        if (!rig->pc().requestsTo(QStringLiteral("/api/orlo/text")).isEmpty())
            acted << QStringLiteral("a message was sent");
        if (!rig->pc().requestsTo(QStringLiteral("/api/orlo/file")).isEmpty())
            acted << QStringLiteral("a file was fetched");
        if (rig->store().activeReplyQuote())
            acted << QStringLiteral("a reply quote was staged");
        if (controller()->copiedMessageId())
            acted << QStringLiteral("a message was copied");
        const QString sheet = controller()->activeSheetId();
        if (sheet.startsWith(QLatin1String("shareFile_")) ||
            (sheet.startsWith(QLatin1String("previewChatImage_")) &&
             sheet != QLatin1String("previewChatImage_img-elsewhere")))
            acted << QStringLiteral("the chat opened ") + sheet;
        return acted.join(QStringLiteral(", "));
    }

    bool cardSettled() const {
        return QTest::qWaitFor([&] {
            QQuickItem *card = d->find(QStringLiteral("sheetCard"));
            return card && qAbs(card->y() - (kWindow.height() - card->height())) < 0.5;
        });
    }
    bool menuOpened(const QString &name) const {
        QObject *menu = d->findObject(name);
        return menu && menu->property("opened").toBool();
    }

    // Opens an overlay by name: a sheet case, "drawer", or the header's or the composer's menu.
    bool openOverlay(const QString &name) {
        if (name == QLatin1String("drawer")) {
            controller()->openDrawer();
            ViewDriver::wait(450); // the panel comes to rest
            return controller()->isDrawerOpen();
        }
        if (name == QLatin1String("connectionMenu") || name == QLatin1String("attachmentMenu")) {
            const QString button = name == QLatin1String("connectionMenu")
                                       ? QStringLiteral("connectionChip")
                                       : QStringLiteral("attachmentMenuButton");
            // A dialog that the menu's own item opened may still hold the window for a moment.
            for (int attempt = 0; attempt < 4 && !menuOpened(name); ++attempt) {
                if (!d->click(button))
                    return false;
                (void)QTest::qWaitFor([&] { return menuOpened(name); }, 800);
            }
            return menuOpened(name) && (ViewDriver::wait(250), true);
        }
        if (name == QLatin1String("fileImporter")) {
            // The composer's file importer: the in-window picker over the whole window.
            controller()->setShowFileImporter(true);
            return pickerOpened(QStringLiteral("fileImporterPanel"));
        }
        if (name == QLatin1String("legal")) {
            controller()->presentLegal(QStringLiteral("terms"));
        } else if (name == QLatin1String("editAttachment")) {
            if (rig->store().pendingAttachments().isEmpty())
                rig->store().addPendingImage(QImage(400, 300, QImage::Format_RGB32));
            if (!controller()->presentEditAttachment(
                    OrloAttachmentStaging::uuidText(rig->store().pendingAttachments().constFirst().id)))
                return false;
        } else if (name == QLatin1String("previewChatImage")) {
            // A picture of its own: a tap that reached a picture of the chat would open that one.
            controller()->presentPreviewChatImage(QStringLiteral("img-elsewhere"));
        } else if (!controller()->presentSheetNamed(name)) {
            return false;
        }
        d->settle();
        if (name.endsWith(QLatin1String("Picker")) && name != QLatin1String("cameraPicker"))
            return cardSettled() && pickerOpened(QStringLiteral("photoPickerPanel"));
        return cardSettled();
    }
    // The in-window file picker (no desktop chooser in the tests) is up over the window.
    bool pickerOpened(const QString &name) const {
        return QTest::qWaitFor([&] {
            QObject *panel = d->findObject(name);
            return panel && panel->property("opened").toBool();
        });
    }
    bool overlayUp(const QString &name) const {
        if (name == QLatin1String("drawer"))
            return controller()->isDrawerOpen();
        if (name.endsWith(QLatin1String("Menu")))
            return menuOpened(name);
        if (name == QLatin1String("fileImporter"))
            return controller()->showFileImporter();
        return !controller()->activeSheetId().isEmpty();
    }
    // Taps the centre of every live chat item with the overlay up (opened again whenever a tap closed
    // it): the chat never acts.
    void tapEveryChatItemThrough(const QString &overlay) {
        const auto targets = chatTargets();
        QVERIFY2(!targets.isEmpty(), "no chat item on screen");
        rig->pc().clearRequests();
        for (const auto &[target, at] : targets) {
            if (!overlayUp(overlay)) {
                // Whatever the overlay's own work opened goes away first.
                controller()->sheetClosed();
                controller()->setIsDrawerOpen(false);
                controller()->setShowRemoteDesktop(false);
                controller()->setShowFileImporter(false);
                ViewDriver::wait(350);
                QVERIFY2(openOverlay(overlay), qPrintable(overlay));
            }
            d->clickAt(at);
            ViewDriver::wait(60);
            const QString acted = chatActed();
            QVERIFY2(acted.isEmpty(),
                     qPrintable(overlay + QStringLiteral(" over ") + target + QStringLiteral(": ") + acted));
        }
        // Whatever the taps started on the PC's side has had time to arrive.
        ViewDriver::wait(400);
        const QString acted = chatActed();
        QVERIFY2(acted.isEmpty(), qPrintable(overlay + QStringLiteral(": ") + acted));
    }

private slots:
    void initTestCase() {
        // A sheet's "Save to Photos" writes into a folder of the test's own.
        QStandardPaths::setTestModeEnabled(true);
    }

    void cleanup() {
        const QString errors = d ? d->errors() : QString();
        d.reset();
        rig.reset();
        opener.reset();
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }

    void overlays_data() {
        QTest::addColumn<QString>("overlay");
        for (const char *name :
             {"settings", "qrScanner", "manualPairing", "feedback", "revokeDevices", "legal", "cameraPicker",
              "editAttachment", "previewChatImage", "drawer", "connectionMenu", "attachmentMenu",
              "photoPicker", "videoPicker", "fileImporter"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

    // The hero's suggestions send a message when tapped: never through an overlay.
    void tapsOnAnOverlayNeverReachTheHero_data() { overlays_data(); }
    void tapsOnAnOverlayNeverReachTheHero() {
        QFETCH(QString, overlay);
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(openEmptyConversation());
        QVERIFY2(openOverlay(overlay), qPrintable(overlay));
        tapEveryChatItemThrough(overlay);
    }

    // File cards fetch, pictures open the studio, Reply stages a quote, Copy copies: never through an
    // overlay.
    void tapsOnAnOverlayNeverReachTheFeed_data() { overlays_data(); }
    void tapsOnAnOverlayNeverReachTheFeed() {
        QFETCH(QString, overlay);
        StoreRig::Options o;
        o.media = true;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(openMediaConversation());
        QVERIFY2(openOverlay(overlay), qPrintable(overlay));
        tapEveryChatItemThrough(overlay);
    }

    // The overlay's own buttons still work where they lie over the chat: the settings' close button
    // closes the sheet, and nothing under it acts.
    void anOverlaysButtonDoesOnlyItsWork() {
        StoreRig::Options o;
        o.media = true;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(openMediaConversation());
        rig->pc().clearRequests();
        for (const char *button : {"settingsCloseTrailing", "settingsCloseLeading"}) {
            QVERIFY(openOverlay(QStringLiteral("settings")));
            QVERIFY(d->click(QString::fromLatin1(button)));
            QTRY_COMPARE(controller()->activeSheetId(), QString());
            QVERIFY2(chatActed().isEmpty(), qPrintable(chatActed()));
        }
        // The camera page's close, and the drawer's.
        QVERIFY(openOverlay(QStringLiteral("cameraPicker")));
        QQuickItem *close = d->find(QStringLiteral("cameraUnavailableClose"));
        if (!close || !close->isVisible())
            close = d->find(QStringLiteral("cameraCancel"));
        QVERIFY(close && close->isVisible());
        QVERIFY(d->click(close));
        QTRY_COMPARE(controller()->activeSheetId(), QString());
        QVERIFY(openOverlay(QStringLiteral("drawer")));
        QVERIFY(d->click(QStringLiteral("drawerClose")));
        QVERIFY(!controller()->isDrawerOpen());
        ViewDriver::wait(400);
        QVERIFY2(chatActed().isEmpty(), qPrintable(chatActed()));
    }

    // A wheel or a drag on a sheet's card where the sheet has nothing to scroll leaves the feed where
    // it is and starts no swipe-to-reply.
    void wheelAndDragOnASheetLeaveTheFeed() {
        StoreRig::Options o;
        o.media = true;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(openMediaConversation());
        const double top = feed()->property("contentY").toDouble();
        QVERIFY(openOverlay(QStringLiteral("cameraPicker")));
        const QPointF middle(kWindow.width() / 2.0, kWindow.height() * 0.55);
        for (int i = 0; i < 4; ++i)
            wheelAt(d->window(), middle, 240);
        d->drag(middle, middle + QPointF(0, 300), 16);
        d->drag(QPointF(60, 500), QPointF(300, 505), 16);
        ViewDriver::wait(300);
        QCOMPARE(feed()->property("contentY").toDouble(), top);
        QVERIFY(!feed()->property("moving").toBool());
        QVERIFY2(chatActed().isEmpty(), qPrintable(chatActed()));
        QCOMPARE(controller()->activeSheetId(), QStringLiteral("cameraPicker"));
        // The same over the drawer's panel and over its scrim.
        controller()->sheetClosed();
        ViewDriver::wait(350);
        QVERIFY(openOverlay(QStringLiteral("drawer")));
        wheelAt(d->window(), QPointF(400, 500), 240);
        wheelAt(d->window(), QPointF(150, 880), 240);
        ViewDriver::wait(200);
        QCOMPARE(feed()->property("contentY").toDouble(), top);
    }

    // The same over the in-window file picker: its panel keeps every wheel and drag, and the picker
    // stays open.
    void wheelAndDragOnAPickerLeaveTheFeed() {
        StoreRig::Options o;
        o.media = true;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(openMediaConversation());
        const double top = feed()->property("contentY").toDouble();
        QVERIFY(openOverlay(QStringLiteral("photoPicker")));
        const QPointF middle(kWindow.width() / 2.0, kWindow.height() * 0.55);
        for (const QPointF at : {middle, QPointF(200, 30), QPointF(200, 900)})
            wheelAt(d->window(), at, 240);
        d->drag(middle, middle + QPointF(0, 300), 16);
        d->drag(QPointF(60, 500), QPointF(300, 505), 16);
        ViewDriver::wait(300);
        QCOMPARE(feed()->property("contentY").toDouble(), top);
        QVERIFY(!feed()->property("moving").toBool());
        QVERIFY2(chatActed().isEmpty(), qPrintable(chatActed()));
        QCOMPARE(controller()->activeSheetId(), QStringLiteral("photoPicker"));
        QVERIFY(d->findObject(QStringLiteral("photoPickerPanel"))->property("opened").toBool());
        QVERIFY(rig->store().pendingAttachments().isEmpty());
    }

    // The drawer's panel takes a drag to close from its empty part too (below its rows), where the
    // feed's rows lie underneath: the drawer follows and closes, and no reply is staged.
    void drawerDragsFromItsEmptyPart() {
        StoreRig::Options o;
        o.media = true;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(openMediaConversation());
        QVERIFY(openOverlay(QStringLiteral("drawer")));
        QQuickItem *list = d->find(QStringLiteral("drawerList"));
        QQuickItem *panel = d->find(QStringLiteral("drawerPanel"));
        QVERIFY(list && panel);
        QList<QQuickItem *> rows;
        collect(list, {QStringLiteral("conversationRow")}, rows);
        double lowest = list->mapToScene(QPointF(0, 0)).y();
        for (QQuickItem *r : rows)
            lowest = qMax(lowest, r->mapToScene(QPointF(0, r->height())).y());
        const double listBottom = list->mapToScene(QPointF(0, list->height())).y();
        QVERIFY2(listBottom - lowest > 120, "no empty part under the rows");
        const QPointF empty(panel->width() * 0.7, (lowest + listBottom) / 2);

        d->drag(empty, empty + QPointF(-60, 6), 12, false);
        QCOMPARE(d->findObject(QStringLiteral("drawer"))->property("dragOffsetX").toDouble(), -60.0);
        QTest::mouseRelease(d->window(), Qt::LeftButton, Qt::NoModifier, (empty + QPointF(-60, 6)).toPoint());
        ViewDriver::wait(450);
        QVERIFY(controller()->isDrawerOpen());
        d->drag(empty, empty + QPointF(-140, 10), 14);
        ViewDriver::wait(450);
        QVERIFY(!controller()->isDrawerOpen());
        QVERIFY2(chatActed().isEmpty(), qPrintable(chatActed()));
    }

    // Escape closes the studio as it closes every other sheet, whether a picture of the chat or a staged
    // photo's pencil opened it, and does nothing else: the staged photo stays as it was, nothing is sent,
    // nothing else opens.
    void escapeClosesTheStudio_data() {
        QTest::addColumn<bool>("fromComposer");
        QTest::newRow("a picture tapped in the feed") << false;
        QTest::newRow("a staged photo's pencil") << true;
    }
    void escapeClosesTheStudio() {
        QFETCH(bool, fromComposer);
        StoreRig::Options o;
        o.media = true;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(openMediaConversation());
        rig->store().addPendingImage(QImage(400, 300, QImage::Format_RGB32));
        QTRY_COMPARE(rig->store().pendingAttachments().size(), 1);
        const QString staged =
            OrloAttachmentStaging::uuidText(rig->store().pendingAttachments().constFirst().id);
        QVERIFY(settledFeed());

        QString opened;
        if (fromComposer) {
            QVERIFY(d->click(QStringLiteral("stagedImageEdit_") + staged));
            opened = QStringLiteral("editAttachment_") + staged;
        } else {
            // A picture of the chat, on screen and loaded.
            QQuickItem *tile = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (const auto &[name, at] : chatTargets()) {
                        QQuickItem *item = d->find(name);
                        if (name.startsWith(QLatin1String("imageTile_")) && item &&
                            item->property("cached").toBool()) {
                            tile = item;
                            return true;
                        }
                    }
                    return false;
                }(),
                8000);
            d->clickAt(ViewDriver::centerOf(tile));
            opened = QStringLiteral("previewChatImage_") + tile->objectName().mid(10);
        }
        QTRY_COMPARE(controller()->activeSheetId(), opened);
        QVERIFY(cardSettled());
        QTRY_VERIFY(d->find(QStringLiteral("imagePreviewCropSheet")));
        rig->pc().clearRequests();

        d->key(Qt::Key_Escape);
        QTRY_COMPARE(controller()->activeSheetId(), QString());
        ViewDriver::wait(300);
        QCOMPARE(controller()->activeSheetId(), QString());
        QVERIFY(!d->find(QStringLiteral("imagePreviewCropSheet")));
        QVERIFY2(chatActed().isEmpty(), qPrintable(chatActed()));
        QVERIFY(!controller()->isDrawerOpen());
        QCOMPARE(rig->store().toastText(), QString());
        QCOMPARE(rig->store().pendingAttachments().size(), 1);
        QCOMPARE(OrloAttachmentStaging::uuidText(rig->store().pendingAttachments().constFirst().id), staged);
    }

    // An arrow dragged across the studio's picture, over bubbles that take sideways drags for
    // swipe-to-reply, is drawn from where the drag began to where it ended.
    void studioStrokeIsDrawnWhole() {
        StoreRig::Options o;
        o.media = true;
        QVERIFY2(start(o), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(openMediaConversation());
        QVERIFY(openOverlay(QStringLiteral("editAttachment")));
        auto *studio = d->find(QStringLiteral("imagePreviewCropSheet"))
                           ->property("studio")
                           .value<ImagePreviewCropSheetController *>();
        QVERIFY(studio);
        QTRY_VERIFY(studio->hasImage());
        QQuickItem *canvas = d->find(QStringLiteral("studioCanvas"));
        QTRY_VERIFY(canvas->height() > 100);
        QVERIFY(d->click(QStringLiteral("studioTool_arrow")));
        const QRectF local = StudioGeometry::fittedImageRect(QSizeF(canvas->width(), canvas->height()),
                                                             studio->rotatedImageDimensions());
        const QRectF picture(canvas->mapToScene(local.topLeft()), canvas->mapToScene(local.bottomRight()));
        // A height where a bubble row lies under the picture.
        QList<QQuickItem *> rows;
        collect(feed(), {QStringLiteral("messageRow_")}, rows);
        double y = -1;
        for (QQuickItem *row : rows) {
            const double mid = row->mapToScene(QPointF(0, row->height() / 2)).y();
            if (mid > picture.top() + 10 && mid < picture.bottom() - 10) {
                y = mid;
                break;
            }
        }
        QVERIFY2(y > 0, "no bubble under the picture");
        const QPointF from(picture.left() + 0.1 * picture.width(), y);
        const QPointF to(picture.left() + 0.9 * picture.width(), y);
        QVERIFY(to.x() - from.x() > 250);
        d->drag(from, to, 24);
        QCOMPARE(studio->markupCount(), 1);
        const QList<QPointF> points = studio->markupItems().constFirst().points;
        QVERIFY(points.size() >= 2);
        QVERIFY2(
            qAbs(points.constFirst().x() - 0.1) < 0.02 && qAbs(points.constLast().x() - 0.9) < 0.02,
            qPrintable(QStringLiteral("%1 .. %2").arg(points.constFirst().x()).arg(points.constLast().x())));
        QVERIFY2(chatActed().isEmpty(), qPrintable(chatActed()));
    }

    // The theme and the language chosen while the settings sheet is open reach the open sheet.
    void openSettingsFollowThemeAndLanguage() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        rig->prefs().setUiTheme(QStringLiteral("light"));
        QVERIFY(openOverlay(QStringLiteral("settings")));
        QQuickItem *sheet = d->find(QStringLiteral("sheetSlot"))->childItems().constFirst();
        QQuickItem *title = d->find(QStringLiteral("settingsTitle"));
        const OrloPalette light = OrloThemeResolver::palette(QStringLiteral("light"), OrloColorScheme::light);
        const OrloPalette dark = OrloThemeResolver::palette(QStringLiteral("dark"), OrloColorScheme::light);
        QCOMPARE(sheet->property("color").value<QColor>(), light.bgPrimary);
        QVERIFY(title->property("text").toString().startsWith(
            OrloI18n::t(QStringLiteral("Settings"), QStringLiteral("en"))));

        // Chosen on the sheet's own card.
        QQuickItem *darkSegment = d->find(QStringLiteral("segment_dark"));
        QVERIFY(darkSegment);
        // Scrolled to its card.
        QQuickItem *scroll = d->find(QStringLiteral("settingsScroll"));
        auto *content = scroll->property("contentItem").value<QQuickItem *>();
        const double room = scroll->property("contentHeight").toDouble() - scroll->height();
        scroll->setProperty("contentY", qBound(0.0, darkSegment->mapToItem(content, QPointF(0, 0)).y() - 200,
                                               qMax(0.0, room)));
        d->settle();
        QVERIFY(d->click(darkSegment));
        QTRY_COMPARE(rig->prefs().uiTheme(), QStringLiteral("dark"));
        QTRY_COMPARE(sheet->property("color").value<QColor>(), dark.bgPrimary);
        QCOMPARE(title->property("color").value<QColor>(), dark.textPrimary);

        rig->prefs().setLangOverride(QStringLiteral("vi"));
        QTRY_VERIFY(title->property("text").toString().startsWith(
            OrloI18n::t(QStringLiteral("Settings"), QStringLiteral("vi"))));
        QCOMPARE(
            d->find(QStringLiteral("settingsCloseLeading"))->childItems().at(1)->property("text").toString(),
            OrloI18n::t(QStringLiteral("Close"), QStringLiteral("vi")));
        QCOMPARE(controller()->activeSheetId(), QStringLiteral("settings"));
    }

    // A toast raised while a sheet is open (the sheet's own actions report through it) is drawn above
    // the sheet and its scrim: whole and at full strength.
    void toastIsDrawnAboveTheSheet() {
        QVERIFY2(start(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(openOverlay(QStringLiteral("settings")));
        rig->store().showToast(
            QStringLiteral("Device access revoked. This line is long enough to wrap onto a second line."));
        QQuickItem *capsule = d->find(QStringLiteral("toastCapsule"));
        QTRY_VERIFY(capsule->isVisible() && capsule->opacity() == 1.0);
        QTRY_VERIFY(qAbs(capsule->y() - 64) < 0.5);
        QCOMPARE(d->find(QStringLiteral("toastText"))->property("lineCount").toInt(), 2);
        QVERIFY(d->find(QStringLiteral("toastOverlay"))->z() > d->find(QStringLiteral("sheetHost"))->z());
        // The dot shows in the palette's accent, neither dimmed by the scrim nor covered by the card.
        QQuickItem *dot = d->find(QStringLiteral("toastDot"));
        const QPointF at = ViewDriver::centerOf(dot);
        const QImage picture = d->grab();
        const qreal scale = picture.width() / double(kWindow.width());
        const QColor seen = picture.pixelColor((at * scale).toPoint());
        const QColor accent =
            d->find(QStringLiteral("contentView"))->property("palette").value<OrloPalette>().accentBlue;
        QVERIFY2(qAbs(seen.red() - accent.red()) < 24 && qAbs(seen.green() - accent.green()) < 24 &&
                     qAbs(seen.blue() - accent.blue()) < 24,
                 qPrintable(seen.name() + QStringLiteral(" vs ") + accent.name()));
    }
};

QTEST_MAIN(tst_OrloSheetHost)
#include "tst_OrloSheetHost.moc"
