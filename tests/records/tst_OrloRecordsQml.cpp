/*
 * Creates a small QML object whose bindings read a palette, a message and a saved PC, then checks
 * from C++ what the bindings received. The values go into the root context as QVariants before the
 * object is created, because the bindings look the names up at creation.
 */
#include "QmlErrorGuard.h"
#include "records/OrloMessage.h"
#include "records/OrloPalette.h"
#include "records/OrloPrefs.h"
#include "records/SavedPcProfile.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtTest>

// Views read the palette and the records as plain property values.
class TstOrloRecordsQml : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase once before the other slots, so the guard is in place before an
    // engine exists.
    void initTestCase() { QmlErrorGuard::install(); }

    void paletteAndRecordsReadable() {
        QQmlEngine engine;
        engine.rootContext()->setContextProperty("pal", QVariant::fromValue(OrloPalette::darkPalette()));
        OrloMessage msg(7, 1.0, "assistant", "text", "hello", 3, {3, 4}, {{3, 0, 5}}, "", {"img"},
                        {OrloFileAttachment{"f1", "a.txt", 12, "text/plain"}}, QString("quoted"), "");
        engine.rootContext()->setContextProperty("msg", QVariant::fromValue(msg));
        engine.rootContext()->setContextProperty(
            "pc", QVariant::fromValue(SavedPcProfile{"pc-1", "Desk", "http://l", "", "", "secret", ""}));
        QQmlComponent c(&engine);
        // pcToken is declared var because a var can hold undefined, which is what reading a
        // missing property gives; a string property would cause an assignment warning instead.
        c.setData(R"(
            import QtQuick
            QtObject {
                property color accent: pal.accentBlue
                property color cta: pal.primaryCtaBg
                property bool dark: pal.isDark
                property int stops: pal.brandGradientColors.length
                property string text: msg.text
                property string quote: msg.replyToTextOrEmpty
                property int clip: msg.ttsId
                property string fileName: msg.files[0].name
                property string pcName: pc.name
                property var pcToken: pc.token
            })",
                  QUrl());
        // create() returns null on failure and otherwise leaves ownership with the caller. Being
        // declared after the engine, the object is destroyed before it.
        std::unique_ptr<QObject> o(c.create());
        QVERIFY2(o, qPrintable(c.errorString()));
        QCOMPARE(o->property("accent").value<QColor>(), OrloPalette::darkPalette().accentBlue);
        // QML reads this as a property although C++ has to call it as a function, unlike
        // accentBlue, which is a plain member.
        QCOMPARE(o->property("cta").value<QColor>(), OrloPalette::darkPalette().primaryCtaBg());
        QVERIFY(o->property("dark").toBool());
        QCOMPARE(o->property("stops").toInt(), 3);
        QCOMPARE(o->property("text").toString(), QStringLiteral("hello"));
        QCOMPARE(o->property("quote").toString(), QStringLiteral("quoted"));
        QCOMPARE(o->property("clip").toInt(), 3);
        QCOMPARE(o->property("fileName").toString(), QStringLiteral("a.txt"));
        QCOMPARE(o->property("pcName").toString(), QStringLiteral("Desk"));
        // The pairing token is not a property views can read.
        QVERIFY(!o->property("pcToken").isValid() || o->property("pcToken").isNull());
    }
};

// A QtObject has nothing to draw, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TstOrloRecordsQml)
#include "tst_OrloRecordsQml.moc"
