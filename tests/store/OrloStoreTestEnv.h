#pragma once

// A store for tests: settings in a temporary file, secrets in memory, a hand-driven path monitor,
// no speech controller and short timings.

#include "platform/OrloFakePathMonitor.h"
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

inline OrloStoreTimings fastTimings() {
    OrloStoreTimings t;
    t.pollSocketOpenMs = 90;
    t.pollHttpOnlyMs = 50;
    t.pollDisconnectedMs = 110;
    t.wsPingMs = 150;
    t.wsHandshakeMs = 2000;
    t.wsBackoffUnitMs = 20;
    t.toastMs = 120;
    t.settingsGuardMs = 250;
    return t;
}

struct OrloStoreTestEnv {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<OrloMemorySecureStore> secure = std::make_unique<OrloMemorySecureStore>();
    OrloPrefs *prefs = nullptr;             // owned by the store once it exists
    OrloFakePathMonitor *monitor = nullptr; // owned by the store
    std::unique_ptr<OrloAppStore> store;

    // prepareSecrets runs on the secure store before the settings store first reads it.
    explicit OrloStoreTestEnv(const std::function<void(OrloMemorySecureStore &)> &prepareSecrets = {}) {
        settings =
            std::make_unique<QSettings>(dir->filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        if (prepareSecrets) {
            prepareSecrets(*secure);
        }
        prefs = new OrloPrefs(settings.get(), secure.get());
    }
    ~OrloStoreTestEnv() {
        const bool owned = store != nullptr;
        store.reset(); // takes the prefs with it
        if (!owned) {
            delete prefs;
        }
        // Requests still in flight were cut off with the store and end on the event loop, which the
        // test may not run again before it exits: let them end now, so no coroutine is left waiting.
        QCoreApplication::sendPostedEvents();
    }

    // Pairs with addresses given as base URLs (the token is sent as typed).
    void pair(const QString &lan, const QString &ext = QString(),
              const QString &token = QStringLiteral("tok-1"), const QString &pcId = QStringLiteral("pc-1"),
              const QString &ek = QString()) {
        prefs->saveManualPairing(QStringLiteral("Desk"), lan, ext, token, ek, pcId);
    }

    OrloAppStore &make(OrloStoreTimings timings = fastTimings(),
                       QStringList languages = {QStringLiteral("en-US")}) {
        monitor = new OrloFakePathMonitor;
        OrloAppStoreDeps deps;
        deps.prefs = prefs;
        deps.makeVoice = false;
        deps.pathMonitor = monitor;
        deps.timings = timings;
        deps.deviceLanguages = languages;
        deps.deviceName = QStringLiteral("Test Phone");
        store = std::make_unique<OrloAppStore>(deps);
        return *store;
    }

    static QString key32(char c) { return QString::fromLatin1(QByteArray(32, c).toBase64()); }
};

// Runs a task to its end on the event loop (state is shared, so a late finish writes nothing stale).
template <typename T> std::optional<T> awaitTask(QCoro::Task<T> &&task, int timeoutMs = 15000) {
    struct State {
        std::optional<T> result;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<> {
        s->result = co_await t;
        s->done = true;
    }(std::move(task), state);
    (void)QTest::qWaitFor([&] { return state->done; }, timeoutMs);
    return state->done ? state->result : std::nullopt;
}

inline bool awaitTask(QCoro::Task<> &&task, int timeoutMs = 15000) {
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await t;
        *flag = true;
    }(std::move(task), done);
    return QTest::qWaitFor([&] { return *done; }, timeoutMs);
}
