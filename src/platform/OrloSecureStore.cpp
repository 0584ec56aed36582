/*
 * Turns the asynchronous read into a blocking one by sharing a small state between the callback
 * and a local event loop, and gives the defaults for a store that has nothing to wait for or
 * unlock.
 */
#include "platform/OrloSecureStore.h"

#include <memory>
#include <QEventLoop>
#include <QTimer>

OrloSecureStore::OrloSecureStore(QObject *parent) : QObject(parent) {}

OrloSecureStore::~OrloSecureStore() = default;

OrloSecureStore::ReadResult OrloSecureStore::readBlocking(const QString &key, int timeoutMs) {
    // The callback may outlive this call when the read times out: it only touches shared state.
    struct State {
        bool done = false;
        ReadResult result;
        QEventLoop *loop = nullptr;
    };
    auto state = std::make_shared<State>();
    read(key, [state](const ReadResult &r) {
        if (state->done)
            return;
        state->done = true;
        state->result = r;
        if (state->loop)
            state->loop->quit();
    });
    // A backend that answered before read() returned needs no loop, so no other event runs in
    // between.
    if (state->done)
        return state->result;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    state->loop = &loop;
    timer.start(timeoutMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop is a local, so its address must not stay in a state that a late callback still
    // holds.
    state->loop = nullptr;
    if (!state->done) {
        state->done = true; // a late answer is ignored
        return ReadResult{ReadStatus::Failed, QString()};
    }
    return state->result;
}

bool OrloSecureStore::waitForIdle(int) {
    return true;
}

void OrloSecureStore::requestUnlock() {}

bool OrloSecureStore::isUnlockPending() const {
    return false;
}
