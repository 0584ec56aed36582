#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

enum class OrloUploadKind { File, Video };

// What every video and file upload gives back: whether it worked, the PC's spoken-reply id (0 when
// none) and a text for the user when there is something specific to say.
struct OrloUploadResult {
    bool ok = false;
    qint64 ttsId = 0;
    std::optional<QString> errorMessage;

    bool operator==(const OrloUploadResult &) const = default;
};

// One video or file upload from the moment its message is sent until it ends. The PC's upload id
// and the user's cancel live here, so a second upload can neither cancel nor forget this one.
struct OrloUploadTicket {
    OrloUploadKind kind = OrloUploadKind::File;
    QString uploadId;       // set once the PC accepted a chunked upload; cleared when it ends
    bool cancelled = false; // set by the user's cancel; read before every chunk attempt
    bool bound = false;     // an upload has started under this ticket
    bool heldBack = false;  // not sent: the only way left was unsealed while the pairing seals
    // Raised with `cancelled`; the video compression reads it from its worker thread and stops.
    std::shared_ptr<std::atomic_bool> compressionCancel = std::make_shared<std::atomic_bool>(false);
    // What a quit needs while the send runs: that it still runs, the name the user knows the attachment
    // by, and the temporary copies (local paths) the send owns and would have deleted at its end.
    bool running = false;
    QString name;
    QStringList copies;
};
using OrloUploadTicketPtr = std::shared_ptr<OrloUploadTicket>;

using OrloHeaderList = QList<QPair<QByteArray, QByteArray>>;

// The speech and reply options an upload carries, read when the request is built.
struct OrloUploadOptions {
    bool playOnPc = false;
    bool autoSpeak = false; // phone playback on, else the PC's own automatic speaking
    QString lang;
};

// Everything an upload needs from the store, as plain functions, so that the transfers can run
// (and be tested) without knowing the store's shape. The store's functions hold it weakly.
struct OrloUploadIo {
    // The raw request of the HTTP core: method, path and query, body, content type, token, timeout,
    // Accept, extra headers, long LAN timeout. Nothing when no address gave a usable answer.
    std::function<QCoro::Task<std::optional<QByteArray>>(QString, QString, std::optional<QByteArray>,
                                                         std::optional<QString>, bool, double, QString,
                                                         OrloHeaderList, bool)>
        requestRawData;
    // The JSON request: method, path and query, body, token, timeout, seal, extra headers, long LAN.
    std::function<QCoro::Task<std::optional<QJsonObject>>(QString, QString, std::optional<QJsonObject>, bool,
                                                          double, bool, OrloHeaderList, bool)>
        requestJson;
    std::function<bool()> alive;                // the store still exists
    std::function<QString()> keyB64;            // the pairing's end-to-end key, "" when none
    std::function<OrloUploadOptions()> options; // read at the moment a body is built
    std::function<void(OrloUploadKind, double)> publishProgress;
    std::function<QString(OrloUploadKind, const QJsonObject &)> limitText;
    std::function<QString(const QString &)> translate; // key to text in the UI language
    // Waits between chunk attempts; tests shorten it.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> wait;
    std::chrono::milliseconds retryWait{500};
};
