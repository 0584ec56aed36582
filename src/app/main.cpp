#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

extern void qml_register_types_Ovalin();

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Ovalin"));
    QGuiApplication::setOrganizationName(QStringLiteral("Ovalin"));
    QGuiApplication::setApplicationVersion(QStringLiteral(OVALIN_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    qml_register_types_Ovalin();
    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Ovalin/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }

    // Test hook for the screenshot test: grab the window once it has rendered, then quit.
    const QString shot = qEnvironmentVariable("OVALIN_SCREENSHOT_PATH");
    if (!shot.isEmpty()) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QTimer::singleShot(1500, &app, [window, shot] {
            const bool ok = window && window->grabWindow().save(shot);
            QCoreApplication::exit(ok ? 0 : 2);
        });
    }
    return QGuiApplication::exec();
}
