// How the views are set up to draw: the controls' style is Basic for this program only. Programs it
// starts (a file opened in another program goes through xdg-open) keep their own style.

#include "QmlErrorGuard.h"

#include "ui/OrloQuickSetup.h"

#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtTest>

class tst_OrloQuickSetup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A style named by the user would win, as it should; this test is about the program's own.
        qunsetenv("QT_QUICK_CONTROLS_STYLE");
        OrloQuickSetup::apply();
        QmlErrorGuard::install();
    }

    void styleIsBasicHere() {
        // A view that imports the controls without naming a style gets Basic's.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nButton { text: \"x\" }\n", QUrl());
        std::unique_ptr<QObject> button(component.create());
        QVERIFY2(button, qPrintable(component.errorString()));
        QCOMPARE(QQuickStyle::name(), QStringLiteral("Basic"));
    }

    void childProgramsDoNotInheritTheStyle() {
        QVERIFY(!qEnvironmentVariableIsSet("QT_QUICK_CONTROLS_STYLE"));
        QProcess child;
        child.start(QStringLiteral("/usr/bin/env"), {});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        const QByteArray environment = child.readAllStandardOutput();
        QVERIFY(environment.contains("QT_QPA_PLATFORM=")); // it did print the environment
        QVERIFY2(!environment.contains("QT_QUICK_CONTROLS_STYLE"), environment.constData());
    }
};

QTEST_MAIN(tst_OrloQuickSetup)
#include "tst_OrloQuickSetup.moc"
