#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// A binary message of the stream socket: an 8-byte header and its payload. Only header bytes are
// read here; the payload stays inside the received message (no copy) and is handed on as it is.
struct OrloRemoteMediaFrame {
    static constexpr char kAudio = 0x41; // "A"
    static constexpr char kVideo = 0x48; // "H"
    static constexpr qsizetype kHeaderSize = 8;

    enum class Kind { Audio, Video };

    Kind kind = Kind::Video;
    int channels = 0;        // audio: byte 1, unsigned
    quint32 sampleRate = 0;  // audio: bytes 2..5, big-endian
    bool isKeyframe = false; // video: flags bit 0
    bool isHevc = false;     // video: flags bit 1 (clear: H.264)
    QByteArray message;      // the whole message; the payload starts at kHeaderSize

    QByteArrayView payload() const { return QByteArrayView(message).sliced(kHeaderSize); }

    // Nothing for a message of 8 bytes or fewer and for an unknown kind byte.
    static std::optional<OrloRemoteMediaFrame> parse(const QByteArray &message);
    // The header and payload the PC would send (used by tests and the fake add-on).
    static QByteArray makeAudio(int channels, quint32 sampleRate, QByteArrayView pcm);
    static QByteArray makeVideo(bool isKeyframe, bool isHevc, QByteArrayView accessUnit);
};
