#pragma once

#include "remote/OrloRemotePicture.h"

#include <QMatrix4x4>
#include <QSGMaterial>
#include <QVector2D>

#include <array>

class QSGTexture;

// Draws three 8-bit planes (Y, U, V; one channel each) as RGB: the conversion from the stream's
// colour matrix and range happens in the fragment shader. Luma is filtered linearly; chroma is taken
// from the nearest sample, as the CPU conversion does, so both give the same colours.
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
    void setChromaScale(QVector2D scale) { m_chromaScale = scale; }
    QVector2D chromaScale() const { return m_chromaScale; }

private:
    std::array<QSGTexture *, 3> m_planes{};
    QMatrix4x4 m_colour;
    QVector2D m_chromaScale{1, 1};
};
