// Opening the devices sheet with 100 phones listed, against a plain QML page holding as many Text and
// Rectangle items, built and drawn in the same run. The counter "x_plain" is the sheet's cost as a
// multiple of the plain page's.

#include "platform/OrloFakePathMonitor.h"
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloPalette.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "ui/OrloQuickSetup.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPhones = 100;

// Members are built in this order and destroyed in reverse: settings needs the path of dir, the
// store is given prefs made from settings and secure, and the window and engine go before the
// store that QML items are bound to.
struct Rig {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    OrloMemorySecureStore secure;
    std::unique_ptr<OrloAppStore> store;
    QQmlEngine engine;
    QQuickWindow window;

    Rig() {
        OrloAppStoreDeps deps;
        deps.prefs = new OrloPrefs(&settings, &secure);
        deps.makeVoice = false;
        deps.pathMonitor = new OrloFakePathMonitor;
        deps.deviceLanguages = QStringList{QStringLiteral("en-US")};
        deps.deviceName = QStringLiteral("Bench Phone");
        store = std::make_unique<OrloAppStore>(deps);
        QList<OrloDeviceEntry> phones;
        for (int i = 0; i < kPhones; ++i) {
            OrloDeviceEntry e;
            // The index fills the first group as eight hex digits, so phone 26 gets
            // "0000001a-4f89-..." and every id is distinct.
            e.id = QStringLiteral("%1-4f89-11d3-9a0c-0305e82c3301").arg(i, 8, 16, QLatin1Char('0'));
            e.name = QStringLiteral("Phone %1").arg(i);
            e.platform = i % 2 ? QStringLiteral("ios") : QStringLiteral("android");
            // The flags overlap on purpose of the modulo: phone 0 is current, locked and revoked
            // at once, and 21, 42, 63 and 84 are both locked and revoked.
            e.locked = i % 3 == 0;
            e.revoked = i % 7 == 0;
            e.isCurrent = i == 0;
            phones.append(e);
        }
        store->setDevicesList(phones);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(390, 844);
    }

    // Builds the document into the window and draws one frame; the item is dropped afterwards.
    void openOnce(QQmlComponent &component, const QVariantMap &props) {
        QObject *object = component.createWithInitialProperties(props);
        auto *item = qobject_cast<QQuickItem *>(object);
        // A component that failed to compile gives a null object and a root that is no item gives
        // a failed cast; deleting null is harmless, so one branch covers both.
        if (item == nullptr) {
            delete object;
            return;
        }
        // This sets only the visual parent. The QObject has no owner, which is why the item is
        // deleted by hand below; otherwise each iteration would leave its page in the window and
        // slow the next.
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(390, 844));
        // Grabbing renders the scene synchronously, so the measured time includes drawing without
        // the window being shown.
        benchmark::DoNotOptimize(window.grabWindow());
        delete item;
    }
};

Rig &rig() {
    // Built on first use, which comes after main() has made the application object that a
    // QQuickWindow needs.
    static Rig r;
    return r;
}

// How many Text and Rectangle items the sheet holds with the phones listed.
std::pair<int, int> countItems(QQuickItem *root) {
    int texts = 0;
    int rects = 0;
    QList<QQuickItem *> todo{root};
    while (!todo.isEmpty()) {
        QQuickItem *i = todo.takeLast();
        const QByteArray cls = i->metaObject()->className();
        // Prefixes are compared because a type extended in QML reports a generated class name that
        // starts with the C++ one. QQuickTextEdit shares the Text prefix and is left out.
        if (cls.startsWith("QQuickText") && !cls.startsWith("QQuickTextEdit")) {
            ++texts;
        } else if (cls.startsWith("QQuickRectangle")) {
            ++rects;
        }
        todo.append(i->childItems());
    }
    return {texts, rects};
}

const QByteArray kSheet = "import QtQuick\nimport Ovalin\nOrloDevicesSheetView {}\n";

// Written by the reference benchmark and read by the sheet's; 0 means no reference has run yet.
double &plainSecondsPerIteration() {
    static double s = 0;
    return s;
}

QByteArray plainPage() {
    // The sheet is created once just to be counted, and the text is kept for later calls. With 120
    // rectangles and 300 texts the repeaters get models 120 and 300.
    static const QByteArray page = [] {
        QQmlComponent sheet(&rig().engine);
        sheet.setData(kSheet, QUrl(QStringLiteral("qrc:/bench/Sheet.qml")));
        QObject *o = sheet.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject *>(rig().store.get())},
             {"palette", QVariant::fromValue(OrloPalette::lightPalette())}});
        auto *item = qobject_cast<QQuickItem *>(o);
        const auto [texts, rects] = item ? countItems(item) : std::pair<int, int>{0, 0};
        delete o;
        return QStringLiteral("import QtQuick\n"
                              "Flickable { contentHeight: column.height\n"
                              " Column { id: column; width: 390\n"
                              "  Repeater { model: %1; Rectangle { width: 358; height: 8; radius: 4; color: "
                              "\"#eee\" } }\n"
                              "  Repeater { model: %2; Text { text: \"Phone \" + index } } } }\n")
            .arg(rects)
            .arg(texts)
            .toUtf8();
    }();
    return page;
}

void BM_PlainPageReference(benchmark::State &state) {
    QQmlComponent component(&rig().engine);
    component.setData(plainPage(), QUrl(QStringLiteral("qrc:/bench/Plain.qml")));
    // The clock starts after the page is generated and the component compiled, so only creation,
    // drawing and deletion count.
    const auto start = Clock::now();
    for (auto _ : state) {
        rig().openOnce(component, {});
    }
    plainSecondsPerIteration() =
        std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
}

void BM_OpenDevicesSheet100(benchmark::State &state) {
    QQmlComponent component(&rig().engine);
    component.setData(kSheet, QUrl(QStringLiteral("qrc:/bench/Sheet.qml")));
    const QVariantMap props{{"store", QVariant::fromValue<QObject *>(rig().store.get())},
                            {"palette", QVariant::fromValue(OrloPalette::lightPalette())}};
    const auto start = Clock::now();
    for (auto _ : state) {
        rig().openOnce(component, props);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    // A filter can leave the reference out, and then no ratio is reported. With 30 ms against 12
    // ms the counter reads 2.5.
    if (plainSecondsPerIteration() > 0) {
        state.counters["x_plain"] = seconds / plainSecondsPerIteration();
    }
}

} // namespace

// Benchmarks run in registration order, so the reference must stay first.
BENCHMARK(BM_PlainPageReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDevicesSheet100)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // The platform plugin is chosen when the application object is constructed, so this must come
    // before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    OrloQuickSetup::apply();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
