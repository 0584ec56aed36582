// A long conversation in the real chat screen, over a store paired to the fake PC: "open_ms" is the wall
// time from asking for a conversation of range(0) messages until its last screenful is drawn, and
// "push_ms" the wall time from the PC having pushed one message more (its whole state, as a socket
// frame) until the new row is drawn inside the feed's viewport, the mean of kPushes pushes. "push_end_ms"
// runs on until the feed has followed the new row to its end, which by the feed's rules waits out a 55 ms
// debounce and eases over 0.16 s. Goals at 10,000 messages: open 300 ms, push 50 ms. Drawn with OpenGL on
// a private X server when Xvfb is there. The fake PC runs on a thread of its own, so its work is not the
// measured thread's: "pc_state_ms" is its own cost of writing the state once, and "open_pc_ms" what it
// spent answering the open's state request, inside "open_ms" (the phone waits for it as for a real PC).

#include "OrloBenchMain.h"
#include "StoreRig.h"
#include "ViewDriver.h"

#include "store/OrloAppStore.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPushes = 5;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Runs the event loop until `ready` holds, looking every millisecond. (QTest::qWaitFor sleeps 10 ms
// between looks without running the loop, which would add up to 10 ms to every step measured here.)
bool waitUntil(const std::function<bool()> &ready, int timeoutMs) {
    if (ready()) {
        return true;
    }
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.setInterval(1);
    bool ok = false;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (ready()) {
            ok = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    look.start();
    loop.exec();
    return ok;
}

// Waits until `ready` holds, then until the window has drawn a frame after that.
bool drawnOnce(QQuickWindow *window, const std::function<bool()> &ready, int timeoutMs = 30000) {
    if (!waitUntil(ready, timeoutMs)) {
        return false;
    }
    int swapped = 0;
    const QMetaObject::Connection c =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { ++swapped; });
    window->requestUpdate();
    const bool ok = waitUntil([&] { return swapped > 0; }, timeoutMs);
    QObject::disconnect(c);
    return ok;
}

// The row of the store's last message, when it is built and visible.
QQuickItem *lastRow(OrloAppStore &store, ViewDriver &d) {
    if (store.messages().isEmpty()) {
        return nullptr;
    }
    QQuickItem *row = d.find(QStringLiteral("messageRow_%1").arg(store.messages().constLast().id));
    return row && row->isVisible() && row->height() > 0 ? row : nullptr;
}

// Whether the last message's row lies (at least in part) inside the feed's viewport.
bool lastRowInView(OrloAppStore &store, ViewDriver &d) {
    QQuickItem *row = lastRow(store, d);
    QQuickItem *feed = d.find(QStringLiteral("messageFeed"));
    if (!row || !feed) {
        return false;
    }
    const double top = row->mapToItem(feed, QPointF(0, 0)).y();
    return top < feed->height() && top + row->height() > 0;
}

// Whether the feed shows its end with the last message's row built.
bool lastRowAtEnd(OrloAppStore &store, ViewDriver &d) {
    QQuickItem *feed = d.find(QStringLiteral("messageFeed"));
    return lastRowInView(store, d) && feed->property("atYEnd").toBool();
}

void BM_LongConversation(benchmark::State &state) {
    const int count = int(state.range(0));
    StoreRig rig({.connect = false, .projects = true, .replyDelayMs = 0, .pcThread = true});
    rig.onPc([&] { rig.conversation().seedLongConversation(count); });
    // On the fake PC's thread: what working out each state answer took it, the last one kept.
    std::atomic<double> stateAnswerMs{0};
    QObject::connect(
        &rig.pc(), &FakePc::requestReceived, &rig.pc(),
        [&stateAnswerMs](const FakePc::Request &r) {
            if (r.path == QLatin1String("/api/orlo/state")) {
                stateAnswerMs = r.answerMs;
            }
        },
        Qt::DirectConnection);
    if (!rig.ready() || !rig.connectAndLoad(30000)) {
        state.SkipWithError("the store did not connect to the fake PC");
        return;
    }
    ViewDriver d(&rig.store());
    QString shortCid;
    const QJsonArray conversations = rig.onPc([&] { return rig.conversation().conversationList(); });
    for (const QJsonValue &c : conversations) {
        const QString cid = c.toObject().value(QStringLiteral("cid")).toString();
        if (cid != QLatin1String("long")) {
            shortCid = cid;
        }
    }
    if (!d.load(QStringLiteral("ContentView"), {}, QSize(430, 932)) || shortCid.isEmpty()) {
        state.SkipWithError("the chat screen did not load");
        return;
    }
    // What the fake PC spends writing the conversation's state once, for the state request on opening
    // and for every push (before the push's clock starts).
    const double pcState = rig.onPc([&] {
        const auto t = Clock::now();
        const QByteArray written =
            QJsonDocument(rig.conversation().stateFor(QStringLiteral("long"))).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(written.size());
        return msSince(t);
    });
    double open = 0;
    double openPc = 0;
    double push = 0;
    double pushEnd = 0;
    int pushes = 0;
    for (auto _ : state) {
        if (!rig.openConversation(shortCid, 30000)) {
            state.SkipWithError("the short conversation did not open");
            return;
        }
        d.settle();
        stateAnswerMs = 0;
        const auto t0 = Clock::now();
        if (!rig.openConversation(QStringLiteral("long"), 30000) ||
            !drawnOnce(d.window(), [&] { return lastRowAtEnd(rig.store(), d); })) {
            state.SkipWithError("the long conversation did not show");
            return;
        }
        open += msSince(t0);
        openPc += stateAnswerMs;
        ViewDriver::wait(300);
        for (int i = 0; i < kPushes; ++i) {
            const qsizetype before = rig.store().messages().size();
            // The clock starts once the fake PC has written the frame: that is not the phone's time.
            FakePcConversation::MessageSeed seed;
            seed.text = QStringLiteral("Pushed reply %1").arg(i);
            rig.onPc([&] { rig.conversation().appendMessage(QStringLiteral("long"), seed); });
            const auto t1 = Clock::now();
            if (!drawnOnce(d.window(), [&] {
                    return rig.store().messages().size() == before + 1 && lastRowInView(rig.store(), d);
                })) {
                state.SkipWithError("the pushed message did not show");
                return;
            }
            push += msSince(t1);
            if (!drawnOnce(d.window(), [&] { return lastRowAtEnd(rig.store(), d); })) {
                state.SkipWithError("the feed did not follow the pushed message to its end");
                return;
            }
            pushEnd += msSince(t1);
            ++pushes;
            ViewDriver::wait(100);
        }
    }
    state.counters["open_ms"] = open / double(state.iterations());
    state.counters["open_pc_ms"] = openPc / double(state.iterations());
    state.counters["push_ms"] = pushes > 0 ? push / pushes : 0;
    state.counters["push_end_ms"] = pushes > 0 ? pushEnd / pushes : 0;
    state.counters["pc_state_ms"] = pcState;
}

} // namespace

BENCHMARK(BM_LongConversation)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();

int main(int argc, char **argv) {
    OrloBenchDisplay display;
    return orloBenchMainOnDisplay<QGuiApplication>(argc, argv, display,
                                                   "the screen is drawn offscreen, without OpenGL");
}
