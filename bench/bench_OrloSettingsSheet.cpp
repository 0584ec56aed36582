// Opening the settings sheet with 20 saved and 20 linked PCs, on the account tab and on the PC tab:
// building the view over the real store and drawing its first frame. The counter "x_plain" is the cost
// as a multiple of building and drawing a plain page with as many Text and Rectangle items, measured
// in the same run.

#include "platform/OrloFakePathMonitor.h"
#include "platform/OrloFakeTimerSource.h"
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloPalette.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Members are destroyed in reverse order, and the layout relies on it: window and engine go before
// the store that the views are given, the store before the settings and secure store handed to its
// prefs, and the directory last, after the QSettings whose file lies in it.
struct Scene {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    OrloMemorySecureStore secure;
    std::unique_ptr<OrloAppStore> store;
    QQmlEngine engine;
    QQuickWindow window;

    Scene() {
        auto *prefs = new OrloPrefs(&settings, &secure);
        QList<SavedPcProfile> saved;
        QList<CloudLinkedPc> linked;
        for (int i = 0; i < 20; ++i) {
            SavedPcProfile p;
            p.pcId = QStringLiteral("pc-%1-4f7a2c9e").arg(i);
            p.name = QStringLiteral("Workstation %1").arg(i);
            p.lan = QStringLiteral("http://127.0.0.1:9");
            p.token = QStringLiteral("tok");
            saved << p;
            CloudLinkedPc l;
            // Id and name repeat those of the saved entry, so the two lists describe the same 20
            // PCs and not 40 different ones.
            l.pcId = p.pcId;
            l.name = p.name;
            linked << l;
        }
        prefs->setSavedPcs(saved);
        prefs->setAccountEmail(QStringLiteral("ann@example.test"));
        prefs->setSavedCloudLinkedPcs(linked);
        OrloAppStoreDeps deps;
        deps.prefs = prefs;
        deps.makeVoice = false;
        deps.pathMonitor = new OrloFakePathMonitor;
        deps.deviceLanguages = QStringList{QStringLiteral("en-US")};
        deps.deviceName = QStringLiteral("Bench Phone");
        store = std::make_unique<OrloAppStore>(deps);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(390, 2400);
    }

    // Builds the document, shows it and draws one frame; the number of Text and Rectangle items in it.
    std::pair<int, int> open(QQmlComponent &component, const QVariantMap &initial) {
        // Initial properties are set before the object is completed, so bindings find the store
        // and palette in place when they are first evaluated.
        QObject *obj = component.createWithInitialProperties(initial);
        auto *item = qobject_cast<QQuickItem *>(obj);
        // The cast gives null both when creation failed and when the root is not an Item; deleting
        // a null obj does nothing. The caller then gets zero counts.
        if (!item) {
            delete obj;
            return {0, 0};
        }
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(390, 2400));
        // Renders synchronously and reads the picture back, so the window need not be shown. The
        // sheet and the plain page both pay for the read-back, as both go through open().
        const QImage frame = window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
        const std::pair<int, int> counts = countItems(item);
        // The visual parent does not own the item, so it is deleted here. Left alive, it would
        // stay in the window and be drawn again in the next frame.
        delete item;
        return counts;
    }

    // Walks the visual tree, so delegates made by a Repeater are counted too. inherits() compares
    // class names along the base classes, which also catches QML types built on Text or Rectangle.
    // A Rectangle holding two Texts gives {2, 1}.
    static std::pair<int, int> countItems(QQuickItem *item) {
        int texts = item->inherits("QQuickText") ? 1 : 0;
        int rects = item->inherits("QQuickRectangle") ? 1 : 0;
        for (QQuickItem *child : item->childItems()) {
            const auto [t, r] = countItems(child);
            texts += t;
            rects += r;
        }
        return {texts, rects};
    }
};

// Kept apart from scene() so that main can empty the slot without first creating a scene. A static
// left filled would only be destroyed after main has returned, when the application object is
// gone.
std::unique_ptr<Scene> &sceneSlot() {
    static std::unique_ptr<Scene> s;
    return s;
}

// Made on first use and gone before the application object.
Scene &scene() {
    if (!sceneSlot())
        sceneSlot() = std::make_unique<Scene>();
    return *sceneSlot();
}

struct Counts {
    int texts = 0;
    int rects = 0;
};

Counts &sheetCounts() {
    static Counts c;
    return c;
}

double &plainSecondsPerIteration() {
    static double s = 0;
    return s;
}

void openSheet(benchmark::State &state, int tab) {
    Scene &s = scene();
    OrloTimerSource::setForViews(std::make_shared<OrloFakeTimerSource>()); // no sync leaves the bench
    QQmlComponent component(&s.engine);
    component.setData("import QtQuick\nimport Ovalin\nOrloSettingsSheetView {}\n",
                      QUrl(QStringLiteral("qrc:/b.qml")));
    const QVariantMap initial{{QStringLiteral("store"), QVariant::fromValue(s.store.get())},
                              {QStringLiteral("palette"), QVariant::fromValue(OrloPalette::lightPalette())},
                              {QStringLiteral("lang"), QStringLiteral("en")}};
    std::pair<int, int> counts;
    const auto start = Clock::now();
    for (auto _ : state) {
        s.store->setRequestedSettingsHubTab(tab);
        counts = s.open(component, initial);
    }
    // Mean over the whole loop: 1.2 s for 60 openings is 0.02 s each, and with a plain page at
    // 0.01 s x_plain becomes 2. The counter is left out while no reference time exists.
    const double own = std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    sheetCounts() = {counts.first, counts.second};
    if (plainSecondsPerIteration() > 0) {
        state.counters["x_plain"] = own / plainSecondsPerIteration();
    }
    state.counters["texts"] = counts.first;
    state.counters["rectangles"] = counts.second;
}

// The same number of Text and Rectangle items in a plain column, counted from a first opening.
void BM_PlainPageReference(benchmark::State &state) {
    Scene &s = scene();
    // Zero texts means that no sheet has been counted yet. The library may call this function
    // several times with growing iteration counts; later calls reuse the first probe, which stays
    // outside the timed loop.
    if (sheetCounts().texts == 0) {
        OrloTimerSource::setForViews(std::make_shared<OrloFakeTimerSource>());
        QQmlComponent probe(&s.engine);
        probe.setData("import QtQuick\nimport Ovalin\nOrloSettingsSheetView {}\n",
                      QUrl(QStringLiteral("qrc:/p.qml")));
        // The probe opens the PC tab, so in the registered order the plain page has that tab's
        // item counts and serves as the reference for the account tab as well.
        s.store->setRequestedSettingsHubTab(2);
        const auto [t, r] =
            s.open(probe, {{QStringLiteral("store"), QVariant::fromValue(s.store.get())},
                           {QStringLiteral("palette"), QVariant::fromValue(OrloPalette::lightPalette())}});
        sheetCounts() = {t, r};
    }
    // arg() fills the lowest-numbered marker first, so rectangles go to %1 and texts to %2: counts
    // of 120 texts and 45 rectangles give 45 Rectangle delegates and 120 Text delegates.
    const QByteArray qml =
        QStringLiteral("import QtQuick\nColumn {\n"
                       "  Repeater { model: %1; Rectangle { width: 358; height: 12; radius: 6; "
                       "color: \"#eeeeee\"; border.width: 1; border.color: \"#dddddd\" } }\n"
                       "  Repeater { model: %2; Text { text: \"Row \" + index; font.pixelSize: 13 } }\n"
                       "}\n")
            .arg(sheetCounts().rects)
            .arg(sheetCounts().texts)
            .toUtf8();
    QQmlComponent component(&s.engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/plain.qml")));
    const auto start = Clock::now();
    for (auto _ : state) {
        s.open(component, {});
    }
    plainSecondsPerIteration() =
        std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
    state.counters["texts"] = sheetCounts().texts;
    state.counters["rectangles"] = sheetCounts().rects;
}

void BM_OpenSettingsAccountTab(benchmark::State &state) {
    openSheet(state, 1);
}

void BM_OpenSettingsPcTab(benchmark::State &state) {
    openSheet(state, 2);
}

} // namespace

// Benchmarks run in the order of registration, and the reference must come first because the other
// two divide by its time. If a filter leaves it out, they still run but report no x_plain.
BENCHMARK(BM_PlainPageReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSettingsAccountTab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSettingsPcTab)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // Must be set before the application object is constructed, since that is when Qt picks its
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window and the engine have to go while the application object still exists.
    sceneSlot().reset();
    OrloTimerSource::setForViews(nullptr);
    return 0;
}
