#pragma once

// Short H.264 and HEVC clips made by the ffmpeg tool for the remote-desktop tests, the fake add-on
// and the benchmark, cut into access units the way the PC's add-on sends them (Annex B, parameter
// sets in line before every keyframe, no B-frames).

#include "remote/OrloRemotePicture.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

struct RemoteClip {
    bool hevc = false;
    QSize size;
    QList<QByteArray> units;
    QList<bool> keyframes;

    // Made once per process and kept in a temporary folder; nothing when ffmpeg is missing or fails
    // (*error says why). encoderOptions go to ffmpeg before the codec's own (pixel format, colour
    // description); 8-bit 4:2:0 unless they name a -pix_fmt.
    static std::optional<RemoteClip> make(bool hevc, QSize size, int frames, int keyInterval,
                                          QString *error = nullptr, const QStringList &encoderOptions = {});
    // Every unit through a renderer of its own, one at a time, and the picture it shows after each
    // (null while it shows none); as planes where the decoder gives them, when `planes`.
    QList<OrloRemotePicture> decodeAll(bool planes) const;
    // Cuts an Annex B stream into access units with libavcodec's parser.
    static RemoteClip split(const QByteArray &stream, bool hevc, QSize size);
    static bool isKeyUnit(const QByteArray &unit, bool hevc);
    // Interleaved 16-bit little-endian sine, `frames` frames from sample `start` on.
    static QByteArray sinePcm(int rate, int channels, int frames, qint64 start, double hz = 440.0);
};
