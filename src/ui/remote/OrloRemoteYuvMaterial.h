#pragma once

#include "remote/OrloRemotePicture.h"

#include <QMatrix4x4>
#include <QSGMaterial>
#include <QSize>
#include <QVector2D>
#include <QVector4D>

#include <array>

class QSGTexture;

// Draws three 8-bit planes (Y, U, V; one channel each) as RGB: the conversion from the stream's
// colour matrix and range happens in the fragment shader. Each luma sample gets the chroma sample
// that covers it, as in the CPU conversion, and the picture is filtered as that RGB picture would be,
// so both give the same colours at any scale.
class OrloRemoteYuvMaterial final : public QSGMaterial {
public:
    OrloRemoteYuvMaterial();

    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override;

    // Textures stay owned by whoever set them.
    void setPlanes(const std::array<QSGTexture *, 3> &planes) { m_planes = planes; }
    const std::array<QSGTexture *, 3> &planes() const { return m_planes; }
    void setColour(OrloRemotePicture::Matrix matrix, bool fullRange);
    const QMatrix4x4 &colourMatrix() const { return m_colour; }
    // Plane sizes in texels and the chroma subsampling (1 or 2 per axis).
    void setGeometry(QSize luma, QSize chroma, QSize subsampling);
    QVector4D lumaGeometry() const { return m_lumaGeometry; }
    QVector2D chromaSize() const { return m_chromaSize; }

private:
    std::array<QSGTexture *, 3> m_planes{};
    QMatrix4x4 m_colour;
    QVector4D m_lumaGeometry{1, 1, 1, 1};
    QVector2D m_chromaSize{1, 1};
};
