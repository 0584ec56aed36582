// Feeds arbitrary state dictionaries, socket frames and settings changes to one store, as the PC
// could send them. The store is not paired, so nothing leaves the process; its state carries over
// from input to input like a long-lived session's would.

#include "platform/OrloFakePathMonitor.h"
#include "platform/OrloMemorySecureStore.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

struct Harness {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("fuzz.ini")), QSettings::IniFormat};
    OrloMemorySecureStore secure;
    OrloAppStore *store = nullptr;

    Harness() {
        auto *prefs = new OrloPrefs(&settings, &secure);
        OrloAppStoreDeps deps;
        deps.prefs = prefs;
        deps.makeVoice = false;
        deps.pathMonitor = new OrloFakePathMonitor;
        deps.deviceLanguages = QStringList{QStringLiteral("en")};
        deps.deviceName = QStringLiteral("fuzz");
        OrloStoreTimings t;
        t.settingsGuardMs = 0;
        deps.timings = t;
        store = new OrloAppStore(deps);
    }
};

Harness *harness = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    harness = new Harness;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    OrloAppStore &s = *harness->store;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const uint8_t mode = data[0] % 6;
    if (mode == 1) {
        s.applyWebSocketMessage(bytes, QStringLiteral("http://127.0.0.1:1"));
    } else {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        if (!doc.isObject()) {
            return 0;
        }
        const QJsonObject o = doc.object();
        switch (mode) {
        case 0:
            s.applyStateDict(o);
            break;
        case 2:
            s.applySettingsAndStatusOnly(o);
            break;
        case 3:
            s.updateServerSettings(o);
            break;
        case 4:
            s.applyTierAndSecurityMetadata(o);
            break;
        default:
            // A conversation of the fuzzer's choosing, then its state.
            s.setActiveCid(o.value(QLatin1String("cid")).toString());
            s.applyStateDict(o);
            break;
        }
    }
    // Let queued work (toasts, timers) run now and then.
    QCoreApplication::processEvents();
    return 0;
}
