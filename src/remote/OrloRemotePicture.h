#pragma once

#include <QGenericMatrix>
#include <QImage>
#include <QSize>

#include <array>
#include <memory>

// One decoded picture of the remote screen, never changed once made: either 32-bit RGB (converted
// on the CPU) or the decoder's own 8-bit Y, U and V planes, which a GPU scene graph converts while
// drawing. The planes stay the decoder's memory, held by reference until the last copy of the
// picture goes.
class OrloRemotePicture {
public:
    // Colour matrix of the stream (the H.264 / HEVC VUI's matrix coefficients).
    enum class Matrix { Bt601, Bt709, Bt2020 };

    struct Planes {
        virtual ~Planes() = default;
        QSize size;                          // luma size, in pixels
        std::array<const uchar *, 3> data{}; // Y, U, V
        std::array<int, 3> stride{};         // bytes per row
        std::array<QSize, 3> planeSize{};
        Matrix matrix = Matrix::Bt601;
        bool fullRange = false;
        // Turns the planes into 32-bit RGB the way the CPU path does (the same conversion).
        virtual QImage toImage() const = 0;
    };

    OrloRemotePicture() = default;
    OrloRemotePicture(QImage rgb) : m_rgb(std::move(rgb)) {} // NOLINT: a picture is an image too
    explicit OrloRemotePicture(std::shared_ptr<const Planes> planes) : m_planes(std::move(planes)) {}

    bool isNull() const { return m_rgb.isNull() && !m_planes; }
    QSize size() const { return m_planes ? m_planes->size : m_rgb.size(); }
    bool hasPlanes() const { return m_planes != nullptr; }
    const Planes *planes() const { return m_planes.get(); }
    const QImage &rgb() const { return m_rgb; }
    // The picture as RGB: the image itself, or the planes converted on the CPU.
    QImage toImage() const;

    // Y'CbCr (each 0..1 as sampled from 8-bit planes) to R'G'B' 0..1, for the matrix and range:
    // rgb = m * (y, cb, cr) + offset.
    struct YuvToRgb {
        QGenericMatrix<3, 3, float> m;
        std::array<float, 3> offset{};
    };
    static YuvToRgb yuvToRgb(Matrix matrix, bool fullRange);
    // The matrix's luma weights of red and blue (Kr, Kb).
    static std::array<double, 2> lumaWeights(Matrix matrix);

private:
    QImage m_rgb;
    std::shared_ptr<const Planes> m_planes;
};
