#pragma once

// A real OrloAppStore paired with a FakePc that runs the scripted conversation, with the fake
// microphone, recognizer, player and clock behind its speech controller: the state for view tests and
// the gallery. Settings live in a temporary folder, secrets in memory, the network monitor is driven
// by hand.
//
//   StoreRig rig({.projects = true});         // paired, connected, conversation list loaded
//   QVERIFY(rig.ready());
//   ViewDriver d(&rig.store());
//   rig.conversation().putConversation({...}); QVERIFY(rig.reloadConversations());
//   rig.pc().requestsTo("/api/orlo/conversations/select")

#include "FakePc.h"
#include "FakePcConversation.h"

#include <QMetaObject>
#include <QString>
#include <QThread>

#include <memory>
#include <type_traits>

class OrloAppStore;
class OrloFakeAudioInput;
class OrloFakeAudioPlayerFactory;
class OrloFakePathMonitor;
class OrloFakeSpeechRecognizerProvider;
class OrloFakeTimerSource;
class OrloMemorySecureStore;
class OrloPrefs;
class OrloVoiceController;
class QSettings;
class QTemporaryDir;

class StoreRig {
public:
    struct Options {
        bool paired = true;
        QString activeCid = {}; // the PC's current conversation at connection (empty: its own default)
        bool connect = true;    // start the store and wait for the link and the conversation list
        bool projects = false;  // FakePcConversation::seedProjects() before connecting
        bool media = false;     // FakePcConversation::seedMedia() before connecting
        QString lang = QStringLiteral("en"); // the stored language override
        QString pcName = QStringLiteral("Studio PC");
        QString pcId = QStringLiteral("studio-pc");
        int replyDelayMs = 1200; // the fake assistant's thinking time
        // The fake PC and its conversation run on a thread of their own, so that what they spend (writing
        // a long state, say) is not counted as the phone's. Reach them through onPc() then.
        bool pcThread = false;
        // The pairing lies in a locked keyring: none of it can be read (pass paired = false with it).
        bool keyringLocked = false;
    };

    StoreRig();
    explicit StoreRig(const Options &options);
    ~StoreRig();
    StoreRig(const StoreRig &) = delete;
    StoreRig &operator=(const StoreRig &) = delete;

    // Whether everything asked for came up (the fake PC listens; when connecting, the store is connected
    // and has the list).
    bool ready() const { return m_ready; }

    OrloAppStore &store() { return *m_store; }
    OrloPrefs &prefs() { return *m_prefs; }
    FakePc &pc() { return m_pc; }
    FakePcConversation &conversation() { return *m_conversation; }
    OrloVoiceController &voice() { return *m_voice; }
    OrloFakeAudioInput &audioInput() { return *m_audioInput; }
    OrloFakeSpeechRecognizerProvider &speech() { return *m_speech; }
    OrloFakeTimerSource &clock() { return *m_clock; }
    OrloFakeAudioPlayerFactory &players() { return *m_players; }
    OrloFakePathMonitor &pathMonitor() { return *m_monitor; }

    // Runs f where the fake PC lives (on its thread, waiting for the result, when it has one) and returns
    // what f returns.
    template <typename F> auto onPc(F &&f) -> decltype(f()) {
        using Result = decltype(f());
        if (!m_pcThread) {
            return f();
        }
        if constexpr (std::is_void_v<Result>) {
            QMetaObject::invokeMethod(&m_pc, std::forward<F>(f), Qt::BlockingQueuedConnection);
        } else {
            Result result{};
            QMetaObject::invokeMethod(&m_pc, std::forward<F>(f), Qt::BlockingQueuedConnection, &result);
            return result;
        }
    }

    // Starts the store and waits until it is connected and holds a conversation list.
    bool connectAndLoad(int timeoutMs = 10000);
    // Asks the store for the list again (after the fake PC's conversations changed) and waits for it.
    bool reloadConversations(int timeoutMs = 5000);
    // Opens a conversation of the fake PC and waits until the store shows its messages.
    bool openConversation(const QString &cid, int timeoutMs = 5000);

private:
    std::unique_ptr<QThread> m_pcThread; // declared before the fake PC, so it outlives it
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<OrloMemorySecureStore> m_secure;
    FakePc m_pc;
    std::unique_ptr<FakePcConversation> m_conversation;
    std::shared_ptr<OrloFakeSpeechRecognizerProvider> m_speech;
    std::shared_ptr<OrloFakeTimerSource> m_clock;
    std::shared_ptr<OrloFakeAudioPlayerFactory> m_players;
    OrloFakeAudioInput *m_audioInput = nullptr; // owned by the speech controller
    OrloFakePathMonitor *m_monitor = nullptr;   // owned by the store
    OrloPrefs *m_prefs = nullptr;               // owned by the store
    OrloVoiceController *m_voice = nullptr;     // owned by the store
    std::unique_ptr<OrloAppStore> m_store;
    bool m_ready = false;
};
