#pragma once

#include "remote/OrloRemotePicture.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <memory>

class QThreadPool;

// Y'CbCr planes to 32-bit RGB on the CPU, giving the colours the scene graph's YUV shader draws at
// 1:1: each pixel takes the chroma sample that covers it, with the same matrix and range, rounded to
// the nearest level. Fixed point, shared out by rows over a few threads of its own. Takes 8-bit and
// 9- to 12-bit (two bytes a sample, little-endian) planes, 4:2:0 to 4:4:4, with U and V in planes of
// their own or interleaved (NV12). One conversion at a time per converter.
class OrloYuvConverter {
public:
    static constexpr int kMaxSide = 8192;

    struct Source {
        QSize size; // luma, in pixels
        int bitDepth = 8;
        // Chroma planes are the luma size shifted right by these (rounded up): 1 halves, 0 keeps.
        int chromaShiftX = 1;
        int chromaShiftY = 1;
        // U and V alternate in plane 1 (NV12); plane 2 is unused.
        bool interleavedChroma = false;
        std::array<const uchar *, 3> data{};
        std::array<qsizetype, 3> stride{}; // bytes per row
        std::array<qsizetype, 3> bytes{};  // bytes readable from data[i] on
        OrloRemotePicture::Matrix matrix = OrloRemotePicture::Matrix::Bt601;
        bool fullRange = false;
    };

    // threads <= 0: as many as the machine has cores, at most 4. One thread makes no pool.
    explicit OrloYuvConverter(int threads = 0);
    ~OrloYuvConverter();
    OrloYuvConverter(const OrloYuvConverter &) = delete;
    OrloYuvConverter &operator=(const OrloYuvConverter &) = delete;

    // Why the source cannot be converted; empty when it can.
    static QString check(const Source &source);
    // Writes the picture as 0xffRRGGBB words into rows of `stride` bytes at dst (dstBytes of room).
    // Nothing is written when the source or the target is refused (*error says why).
    bool convert(const Source &source, uchar *dst, qsizetype stride, qsizetype dstBytes,
                 QString *error = nullptr);
    // The same into a new Format_RGB32 image; a null image when refused.
    QImage toImage(const Source &source, QString *error = nullptr);

    int threads() const { return m_threads; }

private:
    int m_threads = 1;
    std::unique_ptr<QThreadPool> m_pool;
};
