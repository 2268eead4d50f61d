#pragma once

#include "srcs/drawings/debugobject.h"

#include <QImage>

// An image whose top-left corner lies at (x, y), one image pixel per centimetre. The scene
// fetches the pixels from DebugObjectsImageProvider.
class ImageDebugObject : public DebugObject
{
    Q_OBJECT
    Q_PROPERTY(int width READ width NOTIFY dataChanged)
    Q_PROPERTY(int height READ height NOTIFY dataChanged)
    Q_PROPERTY(double opacity READ opacity NOTIFY dataChanged)
    Q_PROPERTY(double x READ x NOTIFY dataChanged)
    Q_PROPERTY(double y READ y NOTIFY dataChanged)

public:
    ImageDebugObject(const QString &key, int robotId, const QString &cs)
        : DebugObject(ImageType, key, robotId, cs)
    {
    }

    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    double opacity() const { return m_opacity; }
    double x() const { return m_x; }
    double y() const { return m_y; }
    QImage image() const { return m_image; }

    void setImage(const QImage &image, double x, double y, double opacity)
    {
        m_image = image;
        m_x = x;
        m_y = y;
        m_opacity = opacity;
    }

private:
    QImage m_image;
    double m_opacity = 1.0;
    double m_x = 0;
    double m_y = 0;
};
