#include "ui/remote/OrloRemoteYuvMaterial.h"

#include <QSGMaterialShader>
#include <QSGTexture>

#include <cstring>

namespace {

// Uniform block of both stages (std140): qt_Matrix, colorMatrix, chromaScale, qt_Opacity.
constexpr int kMatrixOffset = 0;
constexpr int kColourOffset = 64;
constexpr int kChromaOffset = 128;
constexpr int kOpacityOffset = 144;

class YuvShader final : public QSGMaterialShader {
public:
    YuvShader() {
        setShaderFileName(VertexStage, QStringLiteral(":/ovalin/remote/yuvpicture.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/ovalin/remote/yuvpicture.frag.qsb"));
    }

    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *oldMaterial) override {
        QByteArray *buf = state.uniformData();
        if (buf->size() < kOpacityOffset + 4) {
            return false;
        }
        char *data = buf->data();
        bool changed = false;
        if (state.isMatrixDirty()) {
            std::memcpy(data + kMatrixOffset, state.combinedMatrix().constData(), 64);
            changed = true;
        }
        const auto *m = static_cast<OrloRemoteYuvMaterial *>(newMaterial);
        const auto *old = static_cast<OrloRemoteYuvMaterial *>(oldMaterial);
        if (!old || old->colourMatrix() != m->colourMatrix() || old->chromaScale() != m->chromaScale()) {
            std::memcpy(data + kColourOffset, m->colourMatrix().constData(), 64);
            const float chroma[4] = {m->chromaScale().x(), m->chromaScale().y(), 0, 0};
            std::memcpy(data + kChromaOffset, chroma, sizeof chroma);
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
    if (m_colour != o->m_colour || m_chromaScale != o->m_chromaScale) {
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
        m(r, 3) = c.offset[size_t(r)];
    }
    m_colour = m;
}
