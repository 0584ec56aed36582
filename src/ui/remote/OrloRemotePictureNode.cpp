/*
 * Shows one picture through at most one child node: a plane node with three OpenGL textures and
 * the YUV material, or an image node with an RGB texture. update() compares the serial with the
 * stored one, tries the planes first, and falls back to an RGB image when there are none or their
 * upload fails. The child then gets the rectangle on each call, so a move or zoom alone costs no
 * upload. dropChildren() clears the old child when the kind changes. The GL calls need the scene
 * graph's context to be current.
 */
#include "ui/remote/OrloRemotePictureNode.h"

#include "ui/remote/OrloRemoteYuvMaterial.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGGeometry>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QtQuick/qsgtexture_platform.h>

#include <chrono>
#include <memory>

#ifndef GL_RED
#define GL_RED 0x1903
#endif
#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_LUMINANCE
#define GL_LUMINANCE 0x1909
#endif
#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif

namespace {

double steadySeconds() {
    using namespace std::chrono;
    // A steady clock, so a change of the system time cannot distort the measured upload.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Three one-channel OpenGL textures, made and filled here, which the scene graph samples through
// wrappers; the material converts. Textures are remade only when a plane's size changes.
class OrloRemoteYuvPlanesNode final : public QSGGeometryNode {
public:
    // Geometry and material are members, so the node is not given the ownership flags, which would
    // make it delete them.
    OrloRemoteYuvPlanesNode() : m_geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4) {
        setGeometry(&m_geometry);
        setMaterial(&m_material);
    }
    ~OrloRemoteYuvPlanesNode() override { release(); }

    // Uploads the planes; false when it cannot (then nothing is shown by this node).
    bool upload(QQuickWindow *window, const OrloRemotePicture::Planes &p) {
        QOpenGLContext *ctx = QOpenGLContext::currentContext();
        if (!ctx) {
            return false;
        }
        QOpenGLFunctions *f = ctx->functions();
        const bool es = ctx->isOpenGLES();
        const int major = ctx->format().majorVersion();
        // One red channel where the context has it (GL 3, ES 3, or the extension); luminance on older
        // ones, whose red channel holds the same value.
        const bool red = es ? major >= 3 : (major >= 3 || ctx->hasExtension("GL_ARB_texture_rg"));
        // Lets GL skip the padding at the end of each row by itself; an ES 2 context gets the rows
        // one at a time instead.
        const bool rowLength = !es || major >= 3;

        // The scene graph's renderer uses the same context, so the binding and unpack state
        // changed below are saved here and put back after the loop. Failures inside the loop use
        // break, not return, so that they pass through the restore as well.
        GLint boundTexture = 0;
        GLint unpackAlign = 4;
        GLint unpackRow = 0;
        f->glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
        f->glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlign);
        if (rowLength) {
            f->glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRow);
        }
        // With GL's default of 4, a row of 6 bytes would be taken as 8 and each following row
        // would be read from the wrong place.
        f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        bool ok = true;
        for (size_t i = 0; i < 3; ++i) {
            const QSize size = p.planeSize[i];
            if (size.isEmpty()) {
                ok = false;
                break;
            }
            if (!m_ids[i] || m_sizes[i] != size) {
                // The wrapper was made for the old size, so it is replaced; the GL id is kept and
                // only gets new storage.
                delete m_textures[i];
                m_textures[i] = nullptr;
                if (!m_ids[i]) {
                    f->glGenTextures(1, &m_ids[i]);
                }
                f->glBindTexture(GL_TEXTURE_2D, m_ids[i]);
                // Only allocates. The pixels come with glTexSubImage2D below, which is all that a
                // later picture of the same size needs.
                f->glTexImage2D(GL_TEXTURE_2D, 0, red ? GL_R8 : GL_LUMINANCE, size.width(), size.height(), 0,
                                red ? GL_RED : GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
                m_sizes[i] = size;
                // The wrapper does not own the GL texture, which is why release() deletes both the
                // wrapper and the id.
                m_textures[i] = QNativeInterface::QSGOpenGLTexture::fromNative(m_ids[i], window, size);
                if (!m_textures[i]) {
                    ok = false;
                    break;
                }
                // Chroma too: the shader picks where between two chroma samples to read.
                m_textures[i]->setFiltering(QSGTexture::Linear);
                m_textures[i]->setHorizontalWrapMode(QSGTexture::ClampToEdge);
                m_textures[i]->setVerticalWrapMode(QSGTexture::ClampToEdge);
            }
            f->glBindTexture(GL_TEXTURE_2D, m_ids[i]);
            const GLenum format = red ? GL_RED : GL_LUMINANCE;
            if (rowLength) {
                // Row length is counted in pixels; at one byte per pixel that equals the stride.
                f->glPixelStorei(GL_UNPACK_ROW_LENGTH, p.stride[i]);
                f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), format,
                                   GL_UNSIGNED_BYTE, p.data[i]);
            } else {
                // Row y starts at y * stride: with a stride of 1984, row 2 is read from byte 3968,
                // whatever the width.
                for (int y = 0; y < size.height(); ++y) {
                    f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, size.width(), 1, format, GL_UNSIGNED_BYTE,
                                       p.data[i] + qsizetype(y) * p.stride[i]);
                }
            }
        }
        if (rowLength) {
            f->glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRow);
        }
        f->glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlign);
        f->glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
        if (!ok) {
            return false;
        }
        m_material.setPlanes({m_textures[0], m_textures[1], m_textures[2]});
        m_material.setColour(p.matrix, p.fullRange);
        // Chroma planes of odd-sized pictures have one more sample than half the luma size.
        const QSize luma = p.planeSize[0];
        const QSize chroma = p.planeSize[1];
        // Found by comparing, not dividing: a luma width of 5 with a chroma width of 3 gives 2,
        // where 5 / 3 would give 1.
        const int subX = chroma.width() < luma.width() ? 2 : 1;
        const int subY = chroma.height() < luma.height() ? 2 : 1;
        m_material.setGeometry(luma, chroma, QSize(subX, subY));
        markDirty(DirtyMaterial);
        return true;
    }

    void setRect(const QRectF &rect) {
        if (rect == m_rect) {
            return;
        }
        m_rect = rect;
        QSGGeometry::updateTexturedRectGeometry(&m_geometry, rect, QRectF(0, 0, 1, 1));
        markDirty(DirtyGeometry);
    }

private:
    void release() {
        for (QSGTexture *&t : m_textures) {
            delete t;
            t = nullptr;
        }
        // Deleted with the scene graph's context current; without one the textures go with it.
        if (QOpenGLContext *ctx = QOpenGLContext::currentContext()) {
            for (GLuint &id : m_ids) {
                if (id) {
                    ctx->functions()->glDeleteTextures(1, &id);
                    id = 0;
                }
            }
        }
    }

    QSGGeometry m_geometry;
    OrloRemoteYuvMaterial m_material;
    std::array<GLuint, 3> m_ids{};
    std::array<QSize, 3> m_sizes{};
    std::array<QSGTexture *, 3> m_textures{};
    QRectF m_rect;
};

OrloRemotePictureNode::OrloRemotePictureNode() = default;

OrloRemotePictureNode::~OrloRemotePictureNode() {
    dropChildren();
}

bool OrloRemotePictureNode::canDrawPlanes(QQuickWindow *window) {
    return window && window->rendererInterface() &&
           window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL &&
           QOpenGLContext::currentContext() != nullptr;
}

void OrloRemotePictureNode::dropChildren() {
    if (m_image) {
        removeChildNode(m_image);
        delete m_image;
        m_image = nullptr;
    }
    if (m_yuv) {
        removeChildNode(m_yuv);
        delete m_yuv;
        m_yuv = nullptr;
    }
    // Forgets the last serial, so the next update() uploads again; when update() itself called
    // this, it stores the new serial once it has drawn.
    m_serial = ~quint64(0);
}

void OrloRemotePictureNode::update(QQuickWindow *window, const OrloRemotePicture &picture, quint64 serial,
                                   const QRectF &rect) {
    // Stays 0 when the picture is unchanged, so the value describes the latest call only.
    m_lastUploadSec = 0;
    const bool newPicture = serial != m_serial;
    if (newPicture) {
        // The time includes toImage() below, so a conversion on the CPU counts too.
        const double started = steadySeconds();
        bool drawn = false;
        if (picture.hasPlanes() && canDrawPlanes(window)) {
            if (!m_yuv) {
                dropChildren();
                m_yuv = new OrloRemoteYuvPlanesNode;
                appendChildNode(m_yuv);
            }
            drawn = m_yuv->upload(window, *picture.planes());
            if (!drawn) {
                dropChildren();
            }
        }
        if (!drawn) {
            // RGB as it came, or planes this scene graph cannot take, converted here.
            const QImage image = picture.toImage();
            // A failed upload has already dropped the plane node; this is for a stream that went
            // from planes to RGB.
            if (m_yuv) {
                dropChildren();
            }
            if (!m_image) {
                m_image = window->createImageNode();
                // The node then deletes the old texture when a new one is set, so earlier pictures
                // do not pile up.
                m_image->setOwnsTexture(true);
                appendChildNode(m_image);
            }
            m_image->setTexture(window->createTextureFromImage(image));
            m_image->setFiltering(QSGTexture::Linear);
        }
        m_serial = serial;
        m_lastUploadSec = steadySeconds() - started;
    }
    if (m_yuv) {
        m_yuv->setRect(rect);
    } else if (m_image) {
        m_image->setRect(rect);
    }
}
