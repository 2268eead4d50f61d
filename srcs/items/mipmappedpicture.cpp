#include "srcs/items/mipmappedpicture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>

MipmappedPicture::MipmappedPicture(const QImage &image)
    : m_levels(levels(image))
    , m_size(image.size())
{
}

MipmappedPicture::~MipmappedPicture()
{
    // Deleted in the render thread, as the nodes that hold it; without a context the context's
    // own end took the texture with it.
    if (m_id) {
        if (QOpenGLContext *context = QOpenGLContext::currentContext())
            context->functions()->glDeleteTextures(1, &m_id);
    }
}

QSGTexture *MipmappedPicture::create(QQuickWindow *window, const QImage &image)
{
    if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL && !image.isNull())
        return new MipmappedPicture(image);
    return window->createTextureFromImage(image, QQuickWindow::TextureHasMipmaps);
}

QVector<QImage> MipmappedPicture::levels(const QImage &image)
{
    QVector<QImage> levels;
    if (image.isNull())
        return levels;
    // The smooth scaling averages premultiplied pixels, as the driver would; the upload takes
    // bytes in the order red, green, blue, alpha.
    QImage level = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (;;) {
        levels << level.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        if (level.width() == 1 && level.height() == 1)
            break;
        level = level.scaled(std::max(1, level.width() / 2), std::max(1, level.height() / 2), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    return levels;
}

int MipmappedPicture::textureId() const
{
    // The renderer asks for it while batching, before any bind: the name is made then.
    if (!m_id) {
        if (QOpenGLContext *context = QOpenGLContext::currentContext())
            context->functions()->glGenTextures(1, &m_id);
    }
    return int(m_id);
}

QSize MipmappedPicture::textureSize() const
{
    return m_size;
}

void MipmappedPicture::bind()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return;
    QOpenGLFunctions *gl = context->functions();
    gl->glBindTexture(GL_TEXTURE_2D, GLuint(textureId()));
    const bool first = !m_uploaded;
    if (first) {
        for (int l = 0; l < m_levels.size(); ++l) {
            const QImage &level = m_levels.at(l);
            gl->glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA, level.width(), level.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             level.constBits());
        }
        // Uploaded once: the pictures live as long as the texture does.
        m_levels.clear();
        m_uploaded = true;
    }
    updateBindOptions(first);
}
