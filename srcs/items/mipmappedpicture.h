#pragma once

#include <QImage>
#include <QSGTexture>
#include <QVector>

class QQuickWindow;

// A picture for the scene graph's OpenGL renderer with its smaller levels made on the processor
// and uploaded with it. The toolkit's own mipmapped texture has the driver make the levels on
// its first use, and a software driver (Mesa's llvmpipe, as under Xvfb) first compiles a
// program for each kind of picture it makes levels of: 70-120 ms of the render thread for a
// site's first goal poses or stations, which the GUI thread waits for as soon as it has
// another frame to hand over. Halving a picture of a few hundred pixels takes well under a
// millisecond.
class MipmappedPicture : public QSGTexture
{
    Q_OBJECT

public:
    // The picture (any format), its levels made at once. Used only with the OpenGL renderer:
    // create() gives the toolkit's texture otherwise.
    explicit MipmappedPicture(const QImage &image);
    ~MipmappedPicture() override;

    // A mipmapped texture of the image for the window's renderer, owned by the caller; called
    // in the render thread, as QQuickWindow::createTextureFromImage().
    static QSGTexture *create(QQuickWindow *window, const QImage &image);
    // The levels, the picture's own first, each half the one before (at least a pixel), down
    // to a pixel: what a complete mipmap chain holds.
    static QVector<QImage> levels(const QImage &image);

    int textureId() const override;
    QSize textureSize() const override;
    bool hasAlphaChannel() const override { return true; }
    bool hasMipmaps() const override { return true; }
    void bind() override;

private:
    QVector<QImage> m_levels;
    QSize m_size;
    mutable unsigned m_id = 0;
    bool m_uploaded = false;
};
