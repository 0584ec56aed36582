// The reference of the start benchmark: the least a Qt Quick window can be, one Rectangle in a window of
// the program's size, loaded by a QML engine, with the same first-frame hook as the program.
#include "app/OrloFirstFrameProbe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char *argv[]) {
    OrloFirstFrameProbe::mark("main");
    QGuiApplication app(argc, argv);
    OrloFirstFrameProbe::mark("app");
    QQmlApplicationEngine engine;
    engine.loadData(
        "import QtQuick\n"
        "Window { width: 430; height: 932; visible: true; color: \"#0E1116\"\n"
        "  Rectangle { anchors.fill: parent; anchors.margins: 24; radius: 22; color: \"#1B2029\" } }\n");
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    OrloFirstFrameProbe::mark("window");
    OrloFirstFrameProbe::install(qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst()));
    return QGuiApplication::exec();
}
