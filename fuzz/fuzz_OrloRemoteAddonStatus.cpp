// Feeds arbitrary answers to the add-on status reader and arbitrary addresses and tokens to the
// connection rules (candidates, private-host test, stream URL).

#include "remote/OrloRemoteAddonStatus.h"
#include "remote/OrloRemoteSessionController.h"

#include <QUrlQuery>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const std::optional<QJsonObject> answer = OrloRemoteAddonStatus::answerObject(true, 200, bytes);
    if (answer) {
        const OrloRemoteAddonStatus s = OrloRemoteAddonStatus::fromJson(*answer);
        if (s.port < 1024 || s.port > 65535 || s.lanIp != s.lanIp.trimmed()) {
            std::abort();
        }
        for (const QString &c : OrloRemoteSessionController::addonCandidates(s.lanIp, s.port, QString())) {
            if (!c.startsWith(QLatin1String("http://"))) {
                std::abort();
            }
        }
    }
    if (OrloRemoteAddonStatus::answerObject(true, 401, bytes) ||
        OrloRemoteAddonStatus::answerObject(false, 200, bytes)) {
        std::abort();
    }

    // The first line is a base address, the rest the token.
    const QString text = QString::fromUtf8(bytes);
    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    const QString base = cut < 0 ? text : text.left(cut);
    const QString token = cut < 0 ? QString() : text.mid(cut + 1);
    const QStringList bases =
        OrloRemoteSessionController::candidateDesktopBases(base, base, token, QString());
    if (bases.size() > 2) {
        std::abort();
    }
    for (const QString &direct : OrloRemoteSessionController::directCandidates(bases)) {
        if (!direct.endsWith(QLatin1String(":18770"))) {
            std::abort();
        }
    }
    const std::optional<QUrl> url = OrloRemoteSessionController::buildWebSocketURL(
        base, token, OrloRemoteSessionController::StreamQuery{});
    if (url) {
        if ((url->scheme() != QLatin1String("ws") && url->scheme() != QLatin1String("wss")) ||
            !url->path().endsWith(QLatin1String("/api/orlo/remote/ws"))) {
            std::abort();
        }
        // Whatever the token holds, it stays one query item whose percent-encoded bytes are the token's
        // UTF-8. (Read back as text, Qt's query decoding turns noncharacters such as U+FFFF into U+FFFD,
        // though they travel intact.)
        const QUrlQuery query(*url);
        const QStringList values = query.allQueryItemValues(QStringLiteral("token"), QUrl::FullyEncoded);
        if (values.size() != 1 ||
            QByteArray::fromPercentEncoding(values.first().toLatin1()) != token.toUtf8() ||
            query.queryItems().size() != 10 || url->hasFragment()) {
            std::abort();
        }
    }
    return 0;
}
