// A masked field (the pairing token, the end-to-end key) gives a screen reader its mask only: through
// its text interface, its value and its text-change events. Run with accessibility on
// (QT_LINUX_ACCESSIBILITY_ALWAYS_ON on an X server), as a screen reader would have it.
#include "AccessibleTree.h"
#include "records/OrloI18n.h"
#include "store/OrloAppStore.h"
#include "StoreRig.h"
#include "ViewDriver.h"

#include <QAccessible>
#include <QScopeGuard>
#include <QtTest>

namespace {

constexpr char kToken[] = "Zq7Xf3a9c1b2d4e5";

// Every text the accessibility events carried, as the bridge would send it on.
QStringList g_eventTexts;

void recordEvent(QAccessibleEvent *event) {
    switch (event->type()) {
    case QAccessible::TextUpdated: {
        const auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
        g_eventTexts << e->textRemoved() << e->textInserted();
        break;
    }
    case QAccessible::TextInserted:
        g_eventTexts << static_cast<QAccessibleTextInsertEvent *>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        g_eventTexts << static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved();
        break;
    case QAccessible::NameChanged:
    case QAccessible::ValueChanged:
        if (QAccessibleInterface *iface = event->accessibleInterface()) {
            g_eventTexts << iface->text(QAccessible::Name) << iface->text(QAccessible::Value);
        }
        break;
    default:
        break;
    }
}

// Whether four characters in a row of the token show in the text.
bool showsToken(const QString &text) {
    const QString token = QString::fromLatin1(kToken);
    for (qsizetype i = 0; i + 4 <= token.size(); ++i) {
        if (text.contains(token.mid(i, 4))) {
            return true;
        }
    }
    return false;
}

} // namespace

class tst_OrloMaskedTextAccessible : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The bridge turns accessibility on once it has reached the accessibility bus.
        QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(),
                                  "needs accessibility on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, xcb)", 20000);
    }

    // The manual pairing's token and key: typed in, masked, and nothing of them reaches the tree or
    // its events; shown in clear (the eye), the token reads as it shows.
    void pairingSecretsGiveOnlyTheMask_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::newRow("token") << "manualToken"
                               << "manual_token";
        QTest::newRow("key") << "manualKey"
                             << "manual_key";
    }
    void pairingSecretsGiveOnlyTheMask() {
        QFETCH(QString, field);
        QFETCH(QString, label);
        StoreRig rig({.paired = false, .connect = false});
        QVERIFY(rig.ready());
        ViewDriver d(&rig.store());
        QVERIFY2(d.load(QStringLiteral("ManualPairingSheetView"), {}, QSize(390, 800)),
                 qPrintable(d.errors()));
        g_eventTexts.clear();
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordEvent);
        const auto restore = qScopeGuard([previous] { QAccessible::installUpdateHandler(previous); });

        QVERIFY(d.focus(field));
        d.type(QString::fromLatin1(kToken));
        QCOMPARE(d.find(field)->property("text").toString(), QString::fromLatin1(kToken));
        d.settle();

        const QString name = OrloI18n::t(label, QStringLiteral("en"));
        const QList<QAccessibleInterface *> fields =
            AccessibleTree::named(d.window(), QAccessible::EditableText, name);
        QCOMPARE(fields.size(), 1);
        QAccessibleInterface *node = fields.constFirst();
        QVERIFY(node->state().passwordEdit);
        QVERIFY(node->state().focused);
        QCOMPARE(AccessibleTree::textOf(node), QString(qsizetype(qstrlen(kToken)), QChar(0x2022)));
        QCOMPARE(node->textInterface()->cursorPosition(), int(qstrlen(kToken)));
        // The field itself has no interface of its own, which would give the text in clear.
        QVERIFY(!QAccessible::queryAccessibleInterface(d.find(field)));
        for (QAccessibleInterface *any : AccessibleTree::nodes(d.window())) {
            const QString all = any->text(QAccessible::Name) + any->text(QAccessible::Value) +
                                any->text(QAccessible::Description) + AccessibleTree::textOf(any);
            QVERIFY2(!showsToken(all), qPrintable(all));
        }
        QVERIFY2(!g_eventTexts.isEmpty(), "no text event was sent for the typing");
        QVERIFY2(!showsToken(g_eventTexts.join(QLatin1Char('|'))),
                 qPrintable(g_eventTexts.join(QLatin1Char('|'))));
    }

    // The settings' secret field (the account's password): only its mask, under the name it is given.
    void settingsSecretFieldGivesOnlyTheMask() {
        ViewDriver d;
        QVERIFY2(d.load(QStringLiteral("OrloSettingsTextField"),
                        {{QStringLiteral("objectName"), QStringLiteral("pw")},
                         {QStringLiteral("secret"), true},
                         {QStringLiteral("secretName"), QStringLiteral("Password")}},
                        QSize(300, 40)),
                 qPrintable(d.errors()));
        QVERIFY(d.focus(QStringLiteral("pw_input")));
        d.type(QString::fromLatin1(kToken));
        d.settle();
        const QList<QAccessibleInterface *> fields =
            AccessibleTree::named(d.window(), QAccessible::EditableText, QStringLiteral("Password"));
        QCOMPARE(fields.size(), 1);
        QCOMPARE(AccessibleTree::textOf(fields.constFirst()),
                 QString(qsizetype(qstrlen(kToken)), QChar(0x2022)));
        QVERIFY(!QAccessible::queryAccessibleInterface(d.find(QStringLiteral("pw_input"))));
        for (QAccessibleInterface *any : AccessibleTree::nodes(d.window())) {
            QVERIFY(!showsToken(any->text(QAccessible::Name) + any->text(QAccessible::Value) +
                                AccessibleTree::textOf(any)));
        }
    }

    void revealedTokenReadsInClear() {
        StoreRig rig({.paired = false, .connect = false});
        QVERIFY(rig.ready());
        ViewDriver d(&rig.store());
        QVERIFY2(d.load(QStringLiteral("ManualPairingSheetView"), {}, QSize(390, 800)),
                 qPrintable(d.errors()));
        QVERIFY(d.focus(QStringLiteral("manualToken")));
        d.type(QStringLiteral("abc"));
        QVERIFY(d.click(QStringLiteral("manualTokenReveal")));
        d.settle();
        const QList<QAccessibleInterface *> fields =
            AccessibleTree::named(d.window(), QAccessible::EditableText,
                                  OrloI18n::t(QStringLiteral("manual_token"), QStringLiteral("en")));
        QCOMPARE(fields.size(), 1);
        QTRY_COMPARE(AccessibleTree::textOf(fields.constFirst()), QStringLiteral("abc"));
        QVERIFY(!fields.constFirst()->state().passwordEdit);
    }
};

QTEST_MAIN(tst_OrloMaskedTextAccessible)
#include "tst_OrloMaskedTextAccessible.moc"
