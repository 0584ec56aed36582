// Feeds arbitrary text messages to one remote session as the PC's add-on could send them: stream
// facts, display lists, privacy state, errors and pongs. Nothing is connected, so nothing is sent;
// the session's state carries over from input to input.

#include "remote/OrloRemoteControlMessage.h"
#include "remote/OrloRemoteSessionController.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

OrloRemoteSessionController *session = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    session = new OrloRemoteSessionController();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<OrloRemoteControlMessage> m = OrloRemoteControlMessage::parse(text);
    if (m && m->type != m->type.toLower()) {
        std::abort();
    }
    session->handleIncoming(OrloRemoteStreamLink::Message{false, text});
    if (session->streamWidth() <= 0 || session->streamHeight() <= 0) {
        std::abort();
    }
    if (session->monitors().size() > OrloRemoteSessionController::kMaxMonitors) {
        std::abort();
    }
    for (const OrloRemoteMonitorInfo &info : session->monitors()) {
        if (info.name.isEmpty() || info.name != info.name.trimmed()) {
            std::abort();
        }
    }
    if (session->rttMs() != 0 || session->frameCounter() != 0 || session->isConnected()) {
        std::abort(); // no ping was sent and no frame arrived: nothing of that may change
    }
    return 0;
}
