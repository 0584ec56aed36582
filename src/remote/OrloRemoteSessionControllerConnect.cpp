// Finding and opening the stream socket: candidate addresses, the add-on's status and start
// requests, the stream URL and the first-message test.

#include "platform/OrloTimerSource.h"
#include "records/OrloPrefs.h"
#include "remote/OrloRemoteAddonStatus.h"
#include "remote/OrloRemoteCancel.h"
#include "remote/OrloRemoteSessionController.h"
#include "remote/OrloRemoteTexts.h"

#include <QUrlQuery>

namespace {

// Keeps the first occurrence and its place, so a list built with this reads as an order of
// preference. The comparison is on the exact string: two spellings of one address, with and
// without a trailing slash, both stay.
void appendUnique(QStringList &list, const QString &value) {
    if (!list.contains(value)) {
        list.append(value);
    }
}

} // namespace

QStringList OrloRemoteSessionController::candidateDesktopBases(const OrloPrefs &prefs) {
    return candidateDesktopBases(prefs.lanUrl(), prefs.lastWorkingUrl(), prefs.tsUrl(), prefs.extUrl());
}

// The order here is the order in which addresses are tried. An address equal to an earlier one
// after trimming keeps only its earlier place. If all four are blank the list is empty, which
// runConnectSequence reports as not paired.
QStringList OrloRemoteSessionController::candidateDesktopBases(const QString &lanUrl,
                                                               const QString &lastWorkingUrl,
                                                               const QString &tsUrl, const QString &extUrl) {
    QStringList out;
    for (const QString &raw : {lanUrl, lastWorkingUrl, tsUrl, extUrl}) {
        const QString base = raw.trimmed();
        if (!base.isEmpty()) {
            appendUnique(out, base);
        }
    }
    return out;
}

// A bare host without a scheme parses as a path, so its host comes out empty, just as for an
// invalid address.
QString OrloRemoteSessionController::hostOf(const QString &baseUrl) {
    const QUrl url(baseUrl, QUrl::StrictMode);
    if (!url.isValid()) {
        return QString();
    }
    return url.host();
}

// Tests the text of the host and looks no name up. An empty host from hostOf gives false.
bool OrloRemoteSessionController::isPrivateHost(const QString &baseUrl) {
    const QString host = hostOf(baseUrl);
    return host.startsWith(QLatin1String("192.168.")) || host.startsWith(QLatin1String("10.")) ||
           host.startsWith(QLatin1String("172.")) || host.startsWith(QLatin1String("100."));
}

// Only the host of a base survives here; its scheme, port and path give way to plain http and
// kAddonPort. Two bases that differ only in port therefore become one candidate.
QStringList OrloRemoteSessionController::directCandidates(const QStringList &bases) {
    QStringList out;
    for (const QString &base : bases) {
        if (isPrivateHost(base)) {
            appendUnique(out, QStringLiteral("http://%1:%2").arg(hostOf(base)).arg(kAddonPort));
        }
    }
    return out;
}

// The address the add-on reported comes first, then the host that answered the status request, if
// private. When both are the same host one entry remains; when neither is usable the list is empty
// and the sequence goes on to the desktop addresses.
QStringList OrloRemoteSessionController::addonCandidates(const QString &lanIp, int port,
                                                         const QString &probedBase) {
    QStringList out;
    if (!lanIp.isEmpty()) {
        appendUnique(out, QStringLiteral("http://%1:%2").arg(lanIp).arg(port));
    }
    if (isPrivateHost(probedBase)) {
        appendUnique(out, QStringLiteral("http://%1:%2").arg(hostOf(probedBase)).arg(port));
    }
    return out;
}

OrloRemoteSessionController::StreamQuery OrloRemoteSessionController::currentQuery() const {
    StreamQuery q;
    q.fps = m_targetFps;
    q.bitrate = m_targetBitrate;
    q.codec = m_targetCodec;
    q.monitor = m_activeMonitorIndex;
    q.audio = m_audioEnabled;
    q.audioSr = m_targetAudioSr;
    q.maxW = m_resPreset.maxW();
    q.maxH = m_resPreset.maxH();
    return q;
}

std::optional<QUrl> OrloRemoteSessionController::buildWebSocketURL(const QString &baseUrl,
                                                                   const QString &token) const {
    return buildWebSocketURL(baseUrl, token, currentQuery());
}

std::optional<QUrl> OrloRemoteSessionController::buildWebSocketURL(const QString &baseUrl,
                                                                   const QString &token,
                                                                   const StreamQuery &q) {
    QString base = baseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    const QString lower = base.toLower();
    QString ws;
    if (lower.startsWith(QLatin1String("https://"))) {
        ws = QStringLiteral("wss://") + base.mid(8);
    } else if (lower.startsWith(QLatin1String("http://"))) {
        ws = QStringLiteral("ws://") + base.mid(7);
    } else if (lower.startsWith(QLatin1String("ws://")) || lower.startsWith(QLatin1String("wss://"))) {
        ws = base;
    } else {
        // A bare host is taken as plain ws. Since hostOf finds no host in such a base,
        // directCandidates leaves it out and it is first opened in the last round.
        ws = QStringLiteral("ws://") + base;
    }
    // A path in the base stays in front of this one, which is why the check below compares only
    // the end of the path.
    ws += QStringLiteral("/api/orlo/remote/ws");

    QUrl url(ws, QUrl::StrictMode);
    // A "?" or "#" in the address would take the stream's path into a query or fragment.
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !url.path().endsWith(QLatin1String("/api/orlo/remote/ws"))) {
        return std::nullopt;
    }
    // Values go in fully encoded, so that nothing in the token can add or end a query item.
    auto enc = [](const QString &v) {
        // Percent-encoded text is pure ASCII, so reading it as Latin-1 loses nothing. A value
        // "a&b=c" goes in as "a%26b%3Dc" and stays one item.
        return QString::fromLatin1(QUrl::toPercentEncoding(v));
    };
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("fps"), QString::number(q.fps));
    query.addQueryItem(QStringLiteral("bitrate"), QString::number(q.bitrate));
    query.addQueryItem(QStringLiteral("codec"), enc(q.codec));
    query.addQueryItem(QStringLiteral("monitor"), QString::number(q.monitor));
    query.addQueryItem(QStringLiteral("audio"), q.audio ? QStringLiteral("1") : QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("audio_sr"), QString::number(q.audioSr));
    query.addQueryItem(QStringLiteral("max_w"), QString::number(q.maxW));
    query.addQueryItem(QStringLiteral("max_h"), QString::number(q.maxH));
    query.addQueryItem(QStringLiteral("udp"), QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("token"), enc(token));
    url.setQuery(query);
    return url;
}

// ---------------------------------------------------------------------------------------------
// The sequence

QCoro::Task<> OrloRemoteSessionController::runConnectSequence(QStringList bases, QString lang, QString token,
                                                              std::shared_ptr<OrloRemoteCancel> cancel) {
    // The controller can be destroyed during any co_await below, so after one it is reached only
    // through self. The arguments are taken by value and live in the coroutine, which keeps the
    // addresses and the cancel flag valid throughout.
    QPointer<OrloRemoteSessionController> self(this);
    auto over = [&] {
        return !self || cancel->isCancelled() || self->m_closed;
    };

    // Nothing has been awaited yet, so members can still be used directly.
    if (bases.isEmpty()) {
        setIsConnecting(false);
        setErrorMessage(
            OrloRemoteTexts::text(QStringLiteral("Not paired to a computer yet. Pair via QR first."), lang));
        co_return;
    }
    // Copies held by the coroutine, so that a request or wait in progress does not depend on the
    // controller staying alive.
    const std::shared_ptr<OrloRemoteConnectSteps> steps = m_steps;
    const double startWaitSec = m_timings.startWaitSec;

    // 1. Straight to the add-on's port on private addresses.
    for (const QString &candidate : directCandidates(bases)) {
        // The await before this may have ended the attempt, so the check comes ahead of every new
        // try.
        if (over()) {
            co_return;
        }
        // True means adoptSocket has already set the connected state and started the loops, so
        // nothing is left to do here.
        if (co_await self->tryOpenWebSocket(candidate, token, cancel)) {
            co_return;
        }
    }

    // 2. Ask the desktop server about the add-on.
    std::optional<QJsonObject> answer;
    QString probedBase;
    for (const QString &base : bases) {
        if (over()) {
            co_return;
        }
        // The first base that answers settles the matter and later ones are not asked. It is
        // remembered because the start request must go to the same server.
        answer = co_await steps->probe(base, token, cancel.get());
        if (answer) {
            probedBase = base;
            break;
        }
    }
    // The last probe may return after the controller is gone, and the code below uses self without
    // a further check until its next wait.
    if (over()) {
        co_return;
    }

    QStringList addonBases;
    bool notInstalled = false;
    if (answer) {
        OrloRemoteAddonStatus status = OrloRemoteAddonStatus::fromJson(*answer);
        if (!status.installed) {
            // This only selects the final message. The desktop addresses are still tried.
            notInstalled = true;
        } else {
            if (!status.running) {
                self->setStatusMessage(
                    OrloRemoteTexts::text(QStringLiteral("Starting Vistrel on PC..."), lang));
                const std::optional<QJsonObject> started =
                    co_await steps->start(probedBase, token, cancel.get());
                // Only the address is taken from the start answer; the port stays the one from the
                // first status. An empty address leaves the earlier one in place.
                if (started) {
                    const OrloRemoteAddonStatus after = OrloRemoteAddonStatus::fromJson(*started);
                    if (!after.lanIp.isEmpty()) {
                        status.lanIp = after.lanIp;
                    }
                }
                // The wait happens even when the start request got no answer. Up to here only
                // steps and cancel are used, which the coroutine holds itself, so one check after
                // the wait is enough.
                co_await steps->wait(startWaitSec, cancel.get());
                if (over()) {
                    co_return;
                }
            }
            addonBases = addonCandidates(status.lanIp, status.port, probedBase);
        }
    }

    // 3. The add-on's own addresses, then the desktop addresses themselves.
    for (const QString &candidate : addonBases) {
        if (over()) {
            co_return;
        }
        if (co_await self->tryOpenWebSocket(candidate, token, cancel)) {
            co_return;
        }
    }
    // Here the bases are used with their own scheme and port, including the ones that
    // directCandidates skipped as not private.
    for (const QString &base : bases) {
        if (over()) {
            co_return;
        }
        if (co_await self->tryOpenWebSocket(base, token, cancel)) {
            co_return;
        }
    }

    // A cancelled attempt must end silently, or its error would overwrite the state of whatever
    // came after it.
    if (over()) {
        co_return;
    }
    self->setIsConnecting(false);
    self->setIsConnected(false);
    self->setErrorMessage(OrloRemoteTexts::text(
        notInstalled
            ? QStringLiteral("Vistrel is not installed on PC. Enable Remote Desktop in Ovalin Desktop.")
            : QStringLiteral(
                  "Unable to connect to PC Vistrel (:18770). Check Wi-Fi/firewall or wake your PC."),
        lang));
}

QCoro::Task<bool> OrloRemoteSessionController::tryOpenWebSocket(QString baseUrl, QString token,
                                                                std::shared_ptr<OrloRemoteCancel> cancel) {
    // Built before the first wait, while the controller is certain to exist. The settings are read
    // anew for each candidate, so a change made between two tries takes effect.
    const std::optional<QUrl> url = buildWebSocketURL(baseUrl, token);
    if (!url) {
        co_return false;
    }
    QPointer<OrloRemoteSessionController> self(this);
    const std::shared_ptr<OrloRemoteConnectSteps> steps = m_steps;
    OrloRemoteLinkPtr link = co_await steps->open(*url, token, cancel.get());
    if (!link) {
        co_return false;
    }
    // False also covers a cancelled attempt; the caller tells the two apart with its own check
    // before the next candidate.
    if (!self || cancel->isCancelled() || self->m_closed) {
        link->close(1001); // opened too late for this attempt
        co_return false;
    }
    self->adoptSocket(std::move(link));
    co_return true;
}

// The new serial makes the callbacks of an earlier socket fail loopGuard. The texts and the frame
// counter are reset before the first message is handled, since that message may be an error that
// sets the status text or a video frame that has to be counted.
void OrloRemoteSessionController::adoptSocket(OrloRemoteLinkPtr link) {
    m_link = std::move(link);
    const quint64 serial = ++m_socketSerial;
    setIsConnected(true);
    setIsConnecting(false);
    setErrorMessage(std::nullopt);
    setStatusMessage(QString());
    m_frameCounter = 0;
    // Only the oldest message is taken here. Later ones stay in the link until startLoops sets the
    // receiver, so the order of arrival holds.
    if (m_link->hasQueuedMessage()) {
        handleIncoming(m_link->takeQueuedMessage());
    }
    // The first message may have ended the session (nothing in it does today, but stay safe).
    if (m_link && serial == m_socketSerial) {
        startLoops(serial);
    }
}
