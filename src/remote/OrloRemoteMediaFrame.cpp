/*
 * Reads and builds the binary stream messages: byte 0 selects audio or video, and the next bytes
 * carry that kind's fields. parse() and the two builders must keep the same byte positions.
 */
#include "remote/OrloRemoteMediaFrame.h"

std::optional<OrloRemoteMediaFrame> OrloRemoteMediaFrame::parse(const QByteArray &message) {
    // At least one payload byte is required, which also keeps the header reads below in bounds.
    if (message.size() <= kHeaderSize) {
        return std::nullopt;
    }
    const auto *d = reinterpret_cast<const uchar *>(message.constData());
    OrloRemoteMediaFrame f;
    if (d[0] == uchar(kAudio)) {
        f.kind = Kind::Audio;
        f.channels = d[1];
        // Each byte is widened before shifting, as a shift by 24 could overflow int. 00 00 BB 80
        // gives 48000.
        f.sampleRate = (quint32(d[2]) << 24) | (quint32(d[3]) << 16) | (quint32(d[4]) << 8) | quint32(d[5]);
    } else if (d[0] == uchar(kVideo)) {
        f.kind = Kind::Video;
        f.isKeyframe = (d[1] & 0x01) != 0;
        f.isHevc = (d[1] & 0x02) != 0;
    } else {
        return std::nullopt;
    }
    f.message = message;
    return f;
}

QByteArray OrloRemoteMediaFrame::makeAudio(int channels, quint32 sampleRate, QByteArrayView pcm) {
    QByteArray out;
    out.reserve(kHeaderSize + pcm.size());
    out.append(kAudio);
    out.append(char(uchar(channels)));
    out.append(char((sampleRate >> 24) & 0xFF));
    out.append(char((sampleRate >> 16) & 0xFF));
    out.append(char((sampleRate >> 8) & 0xFF));
    out.append(char(sampleRate & 0xFF));
    // Fills bytes 6 and 7, so the payload starts at kHeaderSize.
    out.append(2, '\0');
    out.append(pcm);
    return out;
}

QByteArray OrloRemoteMediaFrame::makeVideo(bool isKeyframe, bool isHevc, QByteArrayView accessUnit) {
    QByteArray out;
    out.reserve(kHeaderSize + accessUnit.size());
    out.append(kVideo);
    // An HEVC keyframe gives 3, an H.264 one 1.
    out.append(char((isKeyframe ? 0x01 : 0) | (isHevc ? 0x02 : 0)));
    out.append(6, '\0');
    out.append(accessUnit);
    return out;
}
