#include "StoreRig.h"

#include "platform/OrloFakeAudioInput.h"
#include "platform/OrloFakeAudioPlayer.h"
#include "platform/OrloFakePathMonitor.h"
#include "platform/OrloFakeSpeechRecognizerProvider.h"
#include "platform/OrloFakeTimerSource.h"
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloVoiceController.h"
#include "store/OrloAppStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kToken = QStringLiteral("tok-view-rig");
}

StoreRig::StoreRig() : StoreRig(Options{}) {}

StoreRig::StoreRig(const Options &options)
    : m_dir(std::make_unique<QTemporaryDir>()), m_secure(std::make_unique<OrloMemorySecureStore>()),
      m_speech(std::make_shared<OrloFakeSpeechRecognizerProvider>()),
      m_clock(std::make_shared<OrloFakeTimerSource>()),
      m_players(std::make_shared<OrloFakeAudioPlayerFactory>()) {
    m_settings =
        std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    if (options.pcThread) {
        m_pcThread = std::make_unique<QThread>();
        m_pcThread->setObjectName(QStringLiteral("fake PC"));
        m_pcThread->start();
        m_pc.moveToThread(m_pcThread.get());
    }

    FakePcConversation::Options conv;
    conv.token = kToken;
    conv.pcName = options.pcName;
    conv.pcId = options.pcId;
    conv.replyDelayMs = options.replyDelayMs;
    // Made where the fake PC lives, so the conversation's timers run there too.
    const bool listening = onPc([&] {
        const bool started = m_pc.start();
        m_conversation = std::make_unique<FakePcConversation>(&m_pc, conv);
        if (options.projects)
            m_conversation->seedProjects();
        if (options.media)
            m_conversation->seedMedia();
        if (!options.activeCid.isEmpty())
            m_conversation->setActiveCid(options.activeCid);
        return started;
    });

    if (options.keyringLocked) {
        m_secure->setItem(QLatin1String(OrloPrefs::kAuthToken), kToken);
        m_secure->setLockedReads(true);
    }
    m_prefs = new OrloPrefs(m_settings.get(), m_secure.get());
    m_prefs->setLangOverride(options.lang);
    if (options.paired)
        m_prefs->saveManualPairing(options.pcName, m_pc.baseUrl(), QString(), kToken, QString(),
                                   options.pcId);

    auto input = std::make_unique<OrloFakeAudioInput>();
    m_audioInput = input.get();
    m_voice = new OrloVoiceController(std::move(input), m_speech, m_clock);
    m_voice->setAudioPlayerFactory(m_players);
    m_monitor = new OrloFakePathMonitor;

    OrloAppStoreDeps deps;
    deps.prefs = m_prefs;
    deps.voice = m_voice;
    deps.pathMonitor = m_monitor;
    deps.deviceLanguages = QStringList{QStringLiteral("en-US")};
    deps.deviceName = QStringLiteral("Test Phone");
    m_store = std::make_unique<OrloAppStore>(deps);

    m_ready = listening && (!options.connect || !options.paired || connectAndLoad());
}

StoreRig::~StoreRig() {
    m_store.reset(); // takes the settings store, the speech controller and the monitor with it
    // Requests still in flight were cut off with the store and end on the event loop, which the test
    // may not run again before it exits: let them end now, so no coroutine is left waiting.
    QCoreApplication::sendPostedEvents();
    onPc([this] {
        m_conversation.reset();
        m_pc.stop();
    });
    if (m_pcThread) {
        // The thread's end deletes what the stop left for later; the fake PC itself goes with the rig.
        m_pcThread->quit();
        m_pcThread->wait();
    }
}

bool StoreRig::connectAndLoad(int timeoutMs) {
    m_store->start();
    return QTest::qWaitFor([this] { return m_store->connected() && !m_store->conversations().isEmpty(); },
                           timeoutMs);
}

bool StoreRig::reloadConversations(int timeoutMs) {
    // Done once the store holds exactly what the fake PC lists now.
    const QList<OrloConversation> expected = OrloAppStore::parseConversations(
        onPc([this] { return m_conversation->conversationList(); }), m_store->pinnedCids);
    m_store->loadConversations();
    return QTest::qWaitFor([&] { return m_store->conversations() == expected; }, timeoutMs);
}

bool StoreRig::openConversation(const QString &cid, int timeoutMs) {
    // Counted, not written out: writing a long conversation's state costs the PC as much as answering.
    const int expected = onPc([&] { return m_conversation->messageCount(cid); });
    m_store->selectConversation(cid);
    return QTest::qWaitFor(
        [&] { return m_store->activeCid() == cid && m_store->messages().size() == expected; }, timeoutMs);
}
