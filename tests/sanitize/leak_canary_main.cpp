// Leaks on purpose, once from a slot the event loop runs and once from a method QML calls, then quits.
// Under the leak check each run must be reported with the function that leaked: the suppressions
// name only third-party code, and every stack of ours passes through Qt's and GLib's event loop.
//   leak_canary event-loop | qml

#include <QGuiApplication>
#include <QObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Where the lost blocks go, so that nothing is optimised away; overwritten right after.
void *volatile sink = nullptr;

[[gnu::noinline]] void ovalinLeakCanaryFromEventLoop() {
    sink = new QObject;
    sink = nullptr;
}

class Canary : public QObject {
    Q_OBJECT
public:
    [[gnu::noinline]] Q_INVOKABLE void ovalinLeakCanaryFromQml() {
        sink = new QObject;
        sink = nullptr;
    }
};

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    const bool qml = argc > 1 && std::strcmp(argv[1], "qml") == 0;
    QQmlEngine engine;
    Canary canary;
    engine.rootContext()->setContextProperty(QStringLiteral("canary"), &canary);
    QQmlComponent component(&engine);
    if (qml) {
        component.setData(
            "import QtQuick\nQtObject { Component.onCompleted: canary.ovalinLeakCanaryFromQml() }",
            QUrl(QStringLiteral("canary.qml")));
    }
    QTimer::singleShot(0, &app, [&] {
        if (qml) {
            QObject *made = component.create();
            if (!made) {
                std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            }
            delete made;
        } else {
            ovalinLeakCanaryFromEventLoop();
        }
        app.quit();
    });
    return app.exec();
}

#include "leak_canary_main.moc"
