// Scrolling a long conversation in the real chat screen, over a store paired to the fake PC, against a
// plain ListView of the same texts (a Text per row, as wide as the bubble's text) in the same run.
// Both are scrolled from their end to their start at a steady kStep pixels a frame, each frame moved
// as the window animates, so both draw every position they pass.
//   cpu_ms: the GUI thread's processor time per frame (thread CPU time / frames), feed and plain;
//   p50_ms: the median interval between frames on screen (wall time), feed and plain;
//   cpu_x, p50_x: the feed's figure as a multiple of the plain list's.
//   sync_ms, render_ms, other_ms (and plain_*): cpu_ms split by where the frame spends it: the scene's
//     sync (the changed items' scene nodes), the drawing, and the rest (events, animations, the move,
//     polish, rows being made). Only where the window draws on the GUI thread (the software renderer).
// The program runs itself twice: once with Qt Quick's software renderer, once with OpenGL (Mesa's
// llvmpipe on a private X server); the benchmark's name says which. Goals: cpu_x <= 1.3 on the
// software renderer, p50_x <= 1.3 on OpenGL.

#include "OrloBenchClock.h"
#include "OrloBenchMain.h"
#include "StoreRig.h"
#include "ViewDriver.h"

#include "store/OrloAppStore.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kMessages = 120;
constexpr qreal kStep = 32; // about 1,900 px/s at 60 frames a second: a brisk scroll
constexpr QSize kWindow(430, 932);

// Everyday replies: short answers, paragraphs, lists, code, a table now and then; the user's side
// short to middling. Deterministic, so every run scrolls the same conversation.
QList<FakePcConversation::MessageSeed> everydayConversation(int count) {
    static const QStringList kQuestions = {
        QStringLiteral("Can you check why the nightly build failed?"),
        QStringLiteral("What's on my calendar tomorrow?"),
        QStringLiteral("Summarise the thread with Linh about the venue, please. I only need the decisions "
                       "and who does what next."),
        QStringLiteral("ok"),
        QStringLiteral("How do I list the ten largest files in a folder, recursively?"),
        QStringLiteral("Draft a short note to the team: the release moves to Thursday because the "
                       "migration needs another day of testing."),
        QStringLiteral("Thanks! And the weather for the weekend?"),
    };
    static const QStringList kReplies = {
        QStringLiteral("Done."),
        QStringLiteral("The nightly build failed at the link step: `libfeed.a` is built after the target "
                       "that needs it. I moved it up in the list and started the build again; it is at 40 % "
                       "now and I will tell you when it is through."),
        QStringLiteral("Tomorrow:\n\n- **09:30** stand-up (15 min)\n- **11:00** design review with Ana and "
                       "Marek, room 4\n- **13:00** lunch with Linh\n- **16:00** dentist, leave by 15:30\n\n"
                       "The afternoon is otherwise free."),
        QStringLiteral("Decisions so far:\n\n1. The venue is the old library hall, booked for the 14th.\n"
                       "2. Catering stays with the same company as last year.\n3. Linh sends the invitations "
                       "by Friday; you confirm the speaker list by Wednesday.\n\nStill open: the budget for "
                       "the evening, which Linh wants to talk over with you."),
        QStringLiteral(
            "Use `find` with `du`, or `find` alone with the sizes it prints:\n\n```\nfind . -type f "
            "-printf '%s %p\\n' | sort -nr | head -10\n```\n\nThe sizes are in bytes; pipe "
            "through `numfmt --to=iec --field=1` for readable ones."),
        QStringLiteral("Here is a draft:\n\n> Hi all, the release moves to **Thursday**. The migration "
                       "needs one more day of testing on the staging copy before we trust it with real "
                       "data. Nothing else changes: the freeze stays on Tuesday evening and the notes go "
                       "out with the release. Thanks for your patience.\n\nWant me to send it to the team "
                       "channel?"),
        QStringLiteral("| Day | Weather | High | Low |\n|---|---|--:|--:|\n| Sat | Sunny, light wind | 24° | "
                       "14° |\n| Sun | Showers after noon | 19° | 12° |\n\nSaturday is the better day to be "
                       "out."),
        QStringLiteral("I looked through the logs of the last three runs. Each time the service starts "
                       "cleanly, serves for about forty minutes and then the memory climbs until the "
                       "system stops it. The climb starts when the first export job runs, and the export "
                       "keeps every page it rendered in a cache that is never emptied. Two ways out: give "
                       "the cache a limit (the setting exists, it is just not set), or render the export in "
                       "a separate process that ends when the job does. The first is a one-line change and "
                       "I can make it now; the second is cleaner but takes an afternoon. Which one do you "
                       "want?"),
        QStringLiteral("Sure, one moment."),
        QStringLiteral("Three things to try, in this order:\n\n- restart the router and wait two minutes\n- "
                       "forget the network on the phone and join it again\n- if it still drops, change "
                       "the channel from *auto* to 1, 6 or 11\n\nThe drops started on Monday, the same day "
                       "the router updated itself, so the update is the likely cause."),
        QStringLiteral("Cảm ơn bạn! Tôi đã gửi ghi chú cho cả nhóm và đặt lời nhắc cho thứ Năm lúc 9 giờ."),
    };
    QList<FakePcConversation::MessageSeed> messages;
    for (int i = 0; i < count; ++i) {
        FakePcConversation::MessageSeed m;
        if (i % 2 == 0) {
            m.role = QStringLiteral("user");
            m.text = kQuestions.at((i / 2) % kQuestions.size());
        } else {
            m.text = kReplies.at((i / 2 * 7) % kReplies.size());
        }
        messages.append(m);
    }
    return messages;
}

// The reference: the same texts, one plain Text each, as wide as the bubble gives its text, with the
// feed's spacing and end room.
const char *const kPlainList = R"(
import QtQuick
import Ovalin
ListView {
    id: list
    property var rows: []
    objectName: "plainList"
    spacing: 10
    boundsBehavior: Flickable.StopAtBounds
    cacheBuffer: Math.max(0, height * 1.5)
    model: list.rows
    header: Item { width: list.width; height: 86 }
    footer: Item { width: list.width; height: 114 }
    delegate: Text {
        required property var modelData
        x: 25.5
        width: modelData.width
        text: modelData.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: OrloKit.font("system", 15)
        color: "#1d1d1f"
    }
}
)";

// The width the bubble row leaves its text (the row's insets, the bubble's margin and padding).
qreal textWidth(bool user) {
    const qreal row = kWindow.width() - 24;
    return row - (user ? 44 + 6 : 32 + 6) - 27;
}

double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return f.readAll().split(' ').value(0).toDouble();
}

// The GUI thread's processor time over a pass, split at the window's sync and render signals.
class PhaseClock {
public:
    explicit PhaseClock(QQuickWindow *window) {
        using Clock = OrloBenchClock;
        const auto mark = [this](double *phase) {
            return [this, phase] {
                if (QThread::currentThread() != qApp->thread()) {
                    m_gui = false; // a render thread: its time is not the GUI thread's
                    return;
                }
                const Clock::time_point now = Clock::now();
                *phase += std::chrono::duration<double, std::milli>(now - m_last).count();
                m_last = now;
            };
        };
        m_connections = {
            QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, mark(&otherMs),
                             Qt::DirectConnection),
            QObject::connect(window, &QQuickWindow::afterSynchronizing, window, mark(&syncMs),
                             Qt::DirectConnection),
            QObject::connect(window, &QQuickWindow::beforeRendering, window, mark(&otherMs),
                             Qt::DirectConnection),
            QObject::connect(window, &QQuickWindow::afterRendering, window, mark(&renderMs),
                             Qt::DirectConnection),
        };
        m_last = Clock::now();
    }
    PhaseClock(const PhaseClock &) = delete;
    PhaseClock &operator=(const PhaseClock &) = delete;
    ~PhaseClock() { stop(); }

    // Ends the pass: what followed the last frame's drawing counts as the rest.
    void stop() {
        for (const QMetaObject::Connection &c : m_connections) {
            QObject::disconnect(c);
        }
        m_connections.clear();
        if (!m_stopped) {
            otherMs += std::chrono::duration<double, std::milli>(OrloBenchClock::now() - m_last).count();
            m_stopped = true;
        }
    }
    // False when the window synchronises or draws on another thread.
    bool onGuiThread() const { return m_gui; }

    double syncMs = 0;
    double renderMs = 0;
    double otherMs = 0;

private:
    std::vector<QMetaObject::Connection> m_connections;
    OrloBenchClock::time_point m_last;
    bool m_gui = true;
    bool m_stopped = false;
};

struct Pass {
    int frames = 0;
    double cpuMs = 0; // the GUI thread's, over the whole pass
    // cpuMs split by phase; only where the window draws on the GUI thread.
    bool phases = false;
    double syncMs = 0;
    double renderMs = 0;
    double otherMs = 0;
    std::vector<double> intervalsMs;
    bool ok = false;

    double cpuPerFrame() const { return perFrame(cpuMs); }
    double perFrame(double ms) const { return frames > 0 ? ms / frames : 0; }
    double p50() {
        if (intervalsMs.empty()) {
            return 0;
        }
        auto mid = intervalsMs.begin() + qsizetype(intervalsMs.size() / 2);
        std::nth_element(intervalsMs.begin(), mid, intervalsMs.end());
        return *mid;
    }
};

// Puts the list at its end, lets the rows there be built, then scrolls to the start a step a frame.
Pass scrollToStart(ViewDriver &d, QQuickItem *list) {
    Pass pass;
    QQuickWindow *window = d.window();
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    d.settle();
    ViewDriver::wait(400);
    d.settle();
    // As a finger does: the feed stops holding its end and leaves the position to the user.
    QMetaObject::invokeMethod(list, "movementStarted");

    using Wall = std::chrono::steady_clock;
    std::mutex lock;
    std::vector<Wall::time_point> swaps;
    swaps.reserve(20000);
    bool running = true;
    // Moved as the window animates, so the move is drawn in the frame that follows at once.
    const QMetaObject::Connection move = QObject::connect(
        window, &QQuickWindow::afterAnimating, list,
        [&] {
            if (!running) {
                return;
            }
            if (list->property("atYBeginning").toBool()) {
                running = false;
                return;
            }
            const qreal origin = list->property("originY").toReal();
            const qreal y = list->property("contentY").toReal();
            list->setProperty("contentY", std::max(origin, y - kStep));
            ++pass.frames;
        },
        Qt::DirectConnection);
    // On the render thread where there is one.
    const QMetaObject::Connection swapped = QObject::connect(
        window, &QQuickWindow::frameSwapped, list,
        [&] {
            const std::lock_guard<std::mutex> g(lock);
            swaps.push_back(Wall::now());
        },
        Qt::DirectConnection);
    PhaseClock phases(window);
    const auto cpu0 = OrloBenchClock::now();
    window->requestUpdate();
    pass.ok = QTest::qWaitFor([&] { return !running; }, 600000);
    const auto cpu1 = OrloBenchClock::now();
    phases.stop();
    QObject::disconnect(move);
    QObject::disconnect(swapped);
    pass.cpuMs = std::chrono::duration<double, std::milli>(cpu1 - cpu0).count();
    pass.phases = phases.onGuiThread();
    pass.syncMs = phases.syncMs;
    pass.renderMs = phases.renderMs;
    pass.otherMs = phases.otherMs;
    const std::lock_guard<std::mutex> g(lock);
    for (size_t i = 1; i < swaps.size(); ++i) {
        pass.intervalsMs.push_back(
            std::chrono::duration<double, std::milli>(swaps[i] - swaps[i - 1]).count());
    }
    return pass;
}

struct Screens {
    std::unique_ptr<StoreRig> rig;
    std::unique_ptr<ViewDriver> chat;
    std::unique_ptr<ViewDriver> plain;
    QString error;

    Screens() {
        rig = std::make_unique<StoreRig>(StoreRig::Options{.connect = false, .replyDelayMs = 0});
        const QList<FakePcConversation::MessageSeed> messages = everydayConversation(kMessages);
        rig->conversation().putMessages(QStringLiteral("everyday"), QStringLiteral("Everyday"), messages);
        if (!rig->ready() || !rig->connectAndLoad(30000)) {
            error = QStringLiteral("the store did not connect to the fake PC");
            return;
        }
        chat = std::make_unique<ViewDriver>(&rig->store());
        if (!chat->load(QStringLiteral("ContentView"), {}, kWindow) ||
            !rig->openConversation(QStringLiteral("everyday"), 30000)) {
            error = QStringLiteral("the chat screen did not load the conversation: ") + chat->errors();
            return;
        }
        chat->settle();
        QVariantList rows;
        for (const auto &m : messages) {
            rows.append(QVariantMap{{QStringLiteral("text"), m.text},
                                    {QStringLiteral("width"), textWidth(m.role == QLatin1String("user"))}});
        }
        plain = std::make_unique<ViewDriver>();
        if (!plain->loadSource(kPlainList, {{QStringLiteral("rows"), rows}}, kWindow)) {
            error = QStringLiteral("the plain list did not load: ") + plain->errors();
            return;
        }
        plain->settle();
    }
};

// Made on first use and dropped with the application object (the windows and the store need it).
Screens &screens() {
    static Screens *s = nullptr;
    if (!s) {
        s = new Screens;
        qAddPostRoutine([] {
            delete s;
            s = nullptr;
        });
    }
    return *s;
}

void BM_FeedScroll(benchmark::State &state) {
    Screens &s = screens();
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    QQuickItem *feed = s.chat->find(QStringLiteral("messageFeed"));
    QQuickItem *plainList = s.plain->find(QStringLiteral("plainList"));
    if (!feed || !plainList) {
        state.SkipWithError("no feed or plain list");
        return;
    }
    state.counters["load"] = loadAverage();
    Pass feedPass;
    Pass plainPass;
    for (auto _ : state) {
        // One window on screen at a time, so neither draws while the other is measured.
        s.chat->window()->hide();
        s.plain->window()->show();
        if (!QTest::qWaitForWindowExposed(s.plain->window())) {
            break;
        }
        plainPass = scrollToStart(*s.plain, plainList);
        s.plain->window()->hide();
        s.chat->window()->show();
        if (!QTest::qWaitForWindowExposed(s.chat->window())) {
            break;
        }
        feedPass = scrollToStart(*s.chat, feed);
    }
    if (!feedPass.ok || !plainPass.ok || feedPass.frames == 0 || plainPass.frames == 0) {
        state.SkipWithError("a list did not reach its start");
        return;
    }
    state.counters["frames"] = feedPass.frames;
    state.counters["plain_frames"] = plainPass.frames;
    state.counters["cpu_ms"] = feedPass.cpuPerFrame();
    state.counters["plain_cpu_ms"] = plainPass.cpuPerFrame();
    state.counters["cpu_x"] = feedPass.cpuPerFrame() / plainPass.cpuPerFrame();
    if (feedPass.phases && plainPass.phases) {
        for (const auto &[prefix, pass] : {std::pair<std::string, const Pass *>{"", &feedPass},
                                           std::pair<std::string, const Pass *>{"plain_", &plainPass}}) {
            state.counters[prefix + "sync_ms"] = pass->perFrame(pass->syncMs);
            state.counters[prefix + "render_ms"] = pass->perFrame(pass->renderMs);
            state.counters[prefix + "other_ms"] = pass->perFrame(pass->otherMs);
        }
    }
    const double feedP50 = feedPass.p50();
    const double plainP50 = plainPass.p50();
    state.counters["p50_ms"] = feedP50;
    state.counters["plain_p50_ms"] = plainP50;
    state.counters["p50_x"] = plainP50 > 0 ? feedP50 / plainP50 : 0;
}

// Runs this program once per renderer, each in a process of its own (Qt picks its renderer once).
int runEachRenderer(char **argv) {
    int failed = 0;
    for (const char *renderer : {"software", "opengl"}) {
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("OVALIN_BENCH_RENDERER", renderer, 1);
            execv("/proc/self/exe", argv);
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failed = 1;
        }
    }
    return failed;
}

} // namespace

int main(int argc, char **argv) {
    const QByteArray renderer = qgetenv("OVALIN_BENCH_RENDERER");
    if (renderer.isEmpty()) {
        return runEachRenderer(argv);
    }
    OrloBenchDisplay display;
    const bool software = renderer == "software";
    if (software) {
        setenv("QT_QUICK_BACKEND", "software", 1);
        unsetenv("QSG_RHI_BACKEND");
    } else {
        unsetenv("QT_QUICK_BACKEND");
        setenv("QSG_RHI_BACKEND", "opengl", 1);
    }
    const std::string name = "BM_FeedScroll/" + renderer.toStdString();
    auto *bench = benchmark::RegisterBenchmark(name.c_str(), BM_FeedScroll);
    bench->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
    if (!software && !display.ok()) {
        std::fprintf(stderr, "no private X server (%s): OpenGL is not measured\n",
                     qPrintable(display.reason()));
        return 0;
    }
    return orloBenchMainOnDisplay<QGuiApplication>(argc, argv, display,
                                                   "the software renderer draws offscreen");
}
