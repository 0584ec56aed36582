// The pairing question in the program's own window (run under a real X server: the window system's
// resizes are what once reached a freed row of the dialog): five links in a row, declined and
// accepted by taps on the dialog's buttons; while it asks, nothing of the chat under it acts; drawn
// with the chat screen's colours and language.

#include "QmlErrorGuard.h"
#include "StoreRig.h"
#include "ViewDriver.h"

#include "app/OvalinApp.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "ui/OrloQuickSetup.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace {

QQuickItem *findItem(QQuickItem *item, const QString &objectName) {
    if (!item)
        return nullptr;
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace

class tst_PairingConfirmDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreRig> rig;
    std::unique_ptr<OvalinApp> app;
    std::unique_ptr<QQmlApplicationEngine> engine;

    QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(app->window()); }
    QQuickItem *item(const QString &name) const { return findItem(window()->contentItem(), name); }
    QObject *dialog() const {
        return engine->rootObjects().constFirst()->findChild<QObject *>("pairingConfirmDialog");
    }

    QString link(const QString &name) const {
        return QStringLiteral("ovalin://pair?name=") + QString::fromLatin1(QUrl::toPercentEncoding(name)) +
               QStringLiteral("&lan=") + rig->pc().baseUrl().mid(QStringLiteral("http://").size()) +
               QStringLiteral("&tok=tok-view-rig&pc_id=pc-") + QString::number(name.size());
    }

    bool tap(QQuickItem *target) {
        if (!target || !target->isVisible())
            return false;
        const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, at);
        return true;
    }

    bool openWindow() {
        app = std::make_unique<OvalinApp>(&rig->store());
        engine = std::make_unique<QQmlApplicationEngine>();
        // The question is made only when a link asks it.
        return app->loadWindow(*engine) && QTest::qWaitForWindowExposed(app->window()) && dialog() == nullptr;
    }

private slots:
    void initTestCase() {
        OrloQuickSetup::apply();
        QmlErrorGuard::install();
    }
    void cleanup() {
        engine.reset();
        app.reset();
        rig.reset();
    }

    // Declined and accepted in turn, five times: the window lives on, each question shows its own PC,
    // and only an accepted one is saved.
    void fiveLinksInARow() {
        rig = std::make_unique<StoreRig>();
        QVERIFY(rig->ready());
        rig->conversation().putMessages(QStringLiteral("empty"), QStringLiteral("Empty"), {});
        rig->store().selectConversation(QStringLiteral("empty"));
        QTRY_VERIFY(rig->store().messages().isEmpty());
        QVERIFY(openWindow());
        QTRY_VERIFY(item(QStringLiteral("suggestion_0")));

        for (int i = 0; i < 5; ++i) {
            const bool accept = i % 2 == 1;
            const QString name = QStringLiteral("Desk %1").arg(i) + QString(i, QLatin1Char('x'));
            app->handleIncomingUrl(link(name));
            QTRY_VERIFY(dialog() && dialog()->property("opened").toBool());
            QTRY_COMPARE(item(QStringLiteral("pairingPcName"))->property("text").toString(), name);
            QCOMPARE(item(QStringLiteral("pairingAddress"))->property("text").toString(),
                     rig->pc().baseUrl());

            // While it asks, a tap on a suggestion of the chat under it sends nothing.
            rig->pc().clearRequests();
            QVERIFY(tap(item(QStringLiteral("suggestion_0"))));
            QTest::qWait(150);
            QVERIFY(rig->pc().requestsTo(QStringLiteral("/api/orlo/text")).isEmpty());
            QVERIFY(dialog()->property("opened").toBool());

            // The PC's own state may rename the pairing later: what counts is what the answer saved.
            QStringList savedIds;
            const QMetaObject::Connection saving = connect(&rig->prefs(), &OrloPrefs::pairedPcIdChanged, this,
                                                           [&] { savedIds << rig->prefs().pairedPcId(); });
            QVERIFY(tap(item(accept ? QStringLiteral("pairingConfirmButton")
                                    : QStringLiteral("pairingCancelButton"))));
            QTRY_VERIFY(!dialog()->property("opened").toBool());
            QVERIFY(rig->store().pendingPairingMap().isEmpty());
            QTest::qWait(100);
            disconnect(saving);
            QCOMPARE(savedIds.contains(QStringLiteral("pc-") + QString::number(name.size())), accept);
            QVERIFY(rig->prefs().isPaired());
            // The window is laid out again between links, as a window system does.
            window()->resize(420 + 10 * (i % 2), 900);
            QTest::qWait(200);
        }
        QVERIFY(window()->isVisible());
    }

    // The question is drawn in the chat screen's colours and language.
    void drawnInTheScreensLook() {
        StoreRig::Options o;
        o.lang = QStringLiteral("ja");
        rig = std::make_unique<StoreRig>(o);
        QVERIFY(rig->ready());
        rig->prefs().setUiTheme(QStringLiteral("dark"));
        QVERIFY(openWindow());
        app->handleIncomingUrl(link(QStringLiteral("Desk")));
        QTRY_VERIFY(dialog() && dialog()->property("opened").toBool());
        QCOMPARE(item(QStringLiteral("pairingTitle"))->property("text").toString(),
                 OrloI18n::t(QStringLiteral("pairing_link_title"), QStringLiteral("ja")));
        const QVariant palette = item(QStringLiteral("contentView"))->property("palette");
        QCOMPARE(dialog()->property("colors"), palette);
        QVERIFY(tap(item(QStringLiteral("pairingCancelButton"))));
        QTRY_VERIFY(!dialog()->property("opened").toBool());
    }
};

QTEST_MAIN(tst_PairingConfirmDialog)
#include "tst_PairingConfirmDialog.moc"
