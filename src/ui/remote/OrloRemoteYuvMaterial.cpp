/*
 * Gives the scene graph the shader and the inputs for drawing three planes as RGB. The material
 * holds the textures, colour matrix and sizes set by its owner; the shader object copies the
 * matrix and sizes into the uniform block and picks a texture for each binding. compare() tells
 * the renderer whether two materials can be drawn with the same state, so a new value that the
 * shader reads has to be added there and in updateUniformData().
 */
#include "ui/remote/OrloRemoteYuvMaterial.h"

#include <QSGMaterialShader>
#include <QSGTexture>

#include <cstring>

namespace {

// Uniform block of both stages (std140): qt_Matrix, colorMatrix, lumaGeometry, chromaSize, qt_Opacity.
constexpr int kMatrixOffset = 0;
// A 4x4 float matrix takes 64 bytes and four floats take 16, hence 64, 128 and 144. The offsets
// have to match the block declared in the shaders.
constexpr int kColourOffset = 64;
constexpr int kGeometryOffset = 128;
constexpr int kChromaSizeOffset = 144;
constexpr int kOpacityOffset = 160;

class YuvShader final : public QSGMaterialShader {
public:
    YuvShader() {
        setShaderFileName(VertexStage, QStringLiteral(":/ovalin/remote/yuvpicture.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/ovalin/remote/yuvpicture.frag.qsb"));
    }

    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *oldMaterial) override {
        QByteArray *buf = state.uniformData();
        // Opacity comes last, a 4-byte float at 160, so the buffer needs at least 164 bytes.
        if (buf->size() < kOpacityOffset + 4) {
            return false;
        }
        char *data = buf->data();
        bool changed = false;
        if (state.isMatrixDirty()) {
            // QMatrix4x4 stores its values by column, as GLSL does, so they are copied without
            // transposing.
            std::memcpy(data + kMatrixOffset, state.combinedMatrix().constData(), 64);
            changed = true;
        }
        const auto *m = static_cast<OrloRemoteYuvMaterial *>(newMaterial);
        const auto *old = static_cast<OrloRemoteYuvMaterial *>(oldMaterial);
        // Without a previous material there is nothing to compare with, so the colour matrix and
        // sizes are written.
        if (!old || old->colourMatrix() != m->colourMatrix() || old->lumaGeometry() != m->lumaGeometry() ||
            old->chromaSize() != m->chromaSize()) {
            std::memcpy(data + kColourOffset, m->colourMatrix().constData(), 64);
            const QVector4D g = m->lumaGeometry();
            const float geometry[4] = {g.x(), g.y(), g.z(), g.w()};
            std::memcpy(data + kGeometryOffset, geometry, sizeof geometry);
            const float chroma[4] = {m->chromaSize().x(), m->chromaSize().y(), 0, 0};
            std::memcpy(data + kChromaSizeOffset, chroma, sizeof chroma);
            changed = true;
        }
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(data + kOpacityOffset, &opacity, 4);
            changed = true;
        }
        return changed;
    }

    void updateSampledImage(RenderState &, int binding, QSGTexture **texture, QSGMaterial *newMaterial,
                            QSGMaterial *) override {
        const auto *m = static_cast<OrloRemoteYuvMaterial *>(newMaterial);
        // Binding 1 takes plane 0 (Y), 2 takes U and 3 takes V; for other bindings *texture is
        // left as it was.
        if (binding >= 1 && binding <= 3) {
            *texture = m->planes()[size_t(binding - 1)];
        }
    }
};

} // namespace

OrloRemoteYuvMaterial::OrloRemoteYuvMaterial() {
    setColour(OrloRemotePicture::Matrix::Bt601, false);
}

QSGMaterialType *OrloRemoteYuvMaterial::type() const {
    // One static object for all instances: its address is what identifies the material type to the
    // renderer.
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader *OrloRemoteYuvMaterial::createShader(QSGRendererInterface::RenderMode) const {
    return new YuvShader;
}

int OrloRemoteYuvMaterial::compare(const QSGMaterial *other) const {
    const auto *o = static_cast<const OrloRemoteYuvMaterial *>(other);
    for (size_t i = 0; i < m_planes.size(); ++i) {
        if (m_planes[i] != o->m_planes[i]) {
            return m_planes[i] < o->m_planes[i] ? -1 : 1;
        }
    }
    if (m_colour != o->m_colour || m_lumaGeometry != o->m_lumaGeometry || m_chromaSize != o->m_chromaSize) {
        // These values have no natural order, so the addresses decide; the result only has to be
        // non-zero and opposite when the two are swapped.
        return this < o ? -1 : 1;
    }
    return 0;
}

void OrloRemoteYuvMaterial::setColour(OrloRemotePicture::Matrix matrix, bool fullRange) {
    const OrloRemotePicture::YuvToRgb c = OrloRemotePicture::yuvToRgb(matrix, fullRange);
    QMatrix4x4 m; // identity: alpha row stays (0, 0, 0, 1)
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            m(r, k) = c.m(r, k);
        }
        // The offset sits in the fourth column, so multiplying by (Y, U, V, 1) adds it to each
        // colour.
        m(r, 3) = c.offset[size_t(r)];
    }
    m_colour = m;
}

void OrloRemoteYuvMaterial::setGeometry(QSize luma, QSize chroma, QSize subsampling) {
    // A 5x5 luma plane with 3x3 chroma is stored as (5, 5, 2, 2) and (3, 3).
    m_lumaGeometry = QVector4D(float(luma.width()), float(luma.height()), float(subsampling.width()),
                               float(subsampling.height()));
    m_chromaSize = QVector2D(float(chroma.width()), float(chroma.height()));
}
