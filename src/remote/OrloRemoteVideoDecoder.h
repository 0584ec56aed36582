#pragma once

#include "remote/OrloRemotePicture.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSize>

#include <memory>
#include <optional>

// What the renderer needs of a decoder: a format built from parameter sets (4-byte NAL lengths),
// decoding of one length-prefixed sample at once, a failed state and a flush. Used on the video
// thread only.
class OrloRemoteVideoDecoder {
public:
    enum class Result {
        Picture,   // a picture came out
        NoPicture, // accepted; nothing to show yet (or the picture was too large to show)
        Failed,    // the decoder gave up on the stream: flush and wait for a keyframe
    };

    virtual ~OrloRemoteVideoDecoder() = default;

    // Builds the format from the sets (H.264: SPS, PPS; HEVC: VPS, SPS, PPS). On failure the format
    // in force stays (which may be none).
    virtual bool configure(bool isHevc, const QList<QByteArray> &parameterSets) = 0;
    virtual bool isConfigured() const = 0;
    virtual void dropConfiguration() = 0;
    virtual Result decode(const QByteArray &lengthPrefixedSample, OrloRemotePicture *picture) = 0;
    virtual void flush() = 0;
    // Whether pictures may come as the decoder's own YUV planes (the scene graph converts them while
    // drawing) instead of RGB. Pictures the drawing cannot take come as RGB anyway.
    virtual void setPlanesWanted(bool) {}
    // Seconds the last decode() spent turning its picture into RGB (part of decode(); benchmarks).
    virtual double lastConversionSeconds() const { return 0; }
};

// libavcodec behind that interface: opened from an avcC / hvcC record, reopened only when the record
// changes, low delay. 8-bit 4:2:0, 4:2:2 and 4:4:4 pictures go out as their planes when planes are
// wanted; every other picture (10-bit, RGB-coded, or planes not wanted) is converted to 32-bit RGB
// with the stream's colour matrix and range: Y'CbCr of up to 12 bits by our own conversion (the
// colours the shader draws), the rest by swscale. The conversion is shared out over the same number
// of threads as the decoder's slices, and writes into a few reused pictures (one is free again once
// the slot and the texture let go of it) instead of a fresh 8 MB allocation per frame.
class OrloRemoteFfmpegDecoder final : public OrloRemoteVideoDecoder {
public:
    static constexpr int kMaxPictureSide = 8192;

    OrloRemoteFfmpegDecoder();
    ~OrloRemoteFfmpegDecoder() override;

    bool configure(bool isHevc, const QList<QByteArray> &parameterSets) override;
    bool isConfigured() const override;
    void dropConfiguration() override;
    Result decode(const QByteArray &lengthPrefixedSample, OrloRemotePicture *picture) override;
    void flush() override;
    void setPlanesWanted(bool wanted) override;
    double lastConversionSeconds() const override;

    // Decoder configuration records with 4-byte NAL lengths; nothing when a set is unusable (too
    // short, or longer than the records' 16-bit lengths allow).
    static std::optional<QByteArray> makeAvcC(QByteArrayView sps, QByteArrayView pps);
    static std::optional<QByteArray> makeHvcC(QByteArrayView vps, QByteArrayView sps, QByteArrayView pps);
    // Coded picture size an SPS (NAL header included) declares; nothing when it cannot be read.
    // Sizes beyond int come back as INT_MAX.
    static std::optional<QSize> codedSizeOf(bool isHevc, QByteArrayView spsNal);
    // Whether a picture of that coded size is one we show (each side 1...kMaxPictureSide).
    static bool acceptsSize(QSize coded);
    // The NAL unit without its emulation-prevention bytes.
    static QByteArray unescapeRbsp(QByteArrayView nal);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
