// How much the chat screen's memory grows with use: the real screen over a store paired to the fake PC,
// showing a 500-message conversation; the feed is scrolled from the newest message to the oldest and
// back, then the conversation is switched 50 times (through the long one and five short ones). The
// counter growth_mb is the resident set after that minus the resident set once the conversation was
// shown; again_mb, third_mb and fourth_mb are what a second, third and fourth round of the same add
// (caches that fill over the first rounds settle; what keeps growing shows in the later rounds);
// allocated_growth_mb is the part of growth_mb that is allocations still live. Drawn with OpenGL on a private
// X server when Xvfb is there.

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
#include <QTest>

#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

constexpr int kMessages = 500;
constexpr int kSwitches = 50;
// Scrolls and switches: the first is the one measured; the later ones show what keeps growing.
constexpr int kRounds = 4;

// What the allocator holds for live allocations (small ones and mapped large ones): growth here is
// memory still in use, growth of the resident set beyond it is freed memory the allocator keeps.
double allocatedMb() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &l : lines) {
        if (l.startsWith("VmRSS:")) {
            return l.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

// Lets the screen draw and the allocator settle before a reading. The fake PC runs in this process and
// keeps every request it was sent (for the tests that check them): its log grows with each switch, and
// is emptied first so that a reading holds the program's memory, not the fake PC's.
void rest(StoreRig &rig, ViewDriver &d, int ms) {
    rig.pc().clearRequests();
    QTest::qWait(ms);
    d.settle();
}

// From the newest message to the oldest and back, a screen at a time, drawing each position.
bool scrollThrough(ViewDriver &d) {
    QQuickItem *feed = d.find(QStringLiteral("messageFeed"));
    if (!feed) {
        return false;
    }
    const qreal step = feed->height() * 0.8;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 2000; ++i) {
            const bool up = pass == 0;
            if (up ? feed->property("atYBeginning").toBool() : feed->property("atYEnd").toBool()) {
                break;
            }
            const qreal y = feed->property("contentY").toReal();
            feed->setProperty("contentY", up ? y - step : y + step);
            d.settle();
        }
    }
    return feed->property("atYEnd").toBool();
}

bool switchAround(StoreRig &rig, ViewDriver &d, const QStringList &cids) {
    for (int i = 0; i < kSwitches; ++i) {
        if (!rig.openConversation(cids.at(i % cids.size()), 10000)) {
            return false;
        }
        d.settle();
    }
    return rig.openConversation(QStringLiteral("long"), 10000);
}

void BM_FeedGrowth(benchmark::State &state) {
    StoreRig rig({.connect = false, .projects = true, .replyDelayMs = 0});
    rig.conversation().seedLongConversation(kMessages);
    if (!rig.ready() || !rig.connectAndLoad()) {
        state.SkipWithError("the store did not connect to the fake PC");
        return;
    }
    ViewDriver d(&rig.store());
    if (!d.load(QStringLiteral("ContentView"), {}, QSize(430, 932)) ||
        !rig.openConversation(QStringLiteral("long"))) {
        state.SkipWithError("the chat screen did not load the long conversation");
        return;
    }
    QStringList cids{QStringLiteral("long")};
    for (const QJsonValue &c : rig.conversation().conversationList()) {
        const QString cid = c.toObject().value(QStringLiteral("cid")).toString();
        if (cid != QLatin1String("long") && cids.size() < 6) {
            cids.append(cid);
        }
    }
    rest(rig, d, 1500);
    const double shown = residentMb();
    const double shownAllocated = allocatedMb();
    double afterFirst = 0;
    double afterFirstAllocated = 0;
    // The resident set after each round.
    std::vector<double> after;
    for (auto _ : state) {
        for (int round = 1; round <= kRounds; ++round) {
            if (!scrollThrough(d) || !switchAround(rig, d, cids)) {
                state.SkipWithError("scrolling or switching did not finish");
                return;
            }
            rest(rig, d, 1500);
            after.push_back(residentMb());
            if (round == 1) {
                afterFirst = after.back();
                afterFirstAllocated = allocatedMb();
            }
        }
    }
    state.counters["shown_mb"] = shown;
    state.counters["growth_mb"] = afterFirst - shown;
    state.counters["again_mb"] = after.at(1) - after.at(0);
    state.counters["third_mb"] = after.at(2) - after.at(1);
    state.counters["fourth_mb"] = after.at(3) - after.at(2);
    state.counters["allocated_growth_mb"] = afterFirstAllocated - shownAllocated;
}

} // namespace

BENCHMARK(BM_FeedGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv) {
    OrloBenchDisplay display;
    return orloBenchMainOnDisplay<QGuiApplication>(argc, argv, display,
                                                   "the screen is drawn offscreen, without OpenGL");
}
