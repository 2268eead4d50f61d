#pragma once

#include <QImage>
#include <QQuickImageProvider>

// Serves each robot's last camera image under "image://CameraImageProvider/<robot id>", and
// the picture ":/noCameraImageAvailabe" where there is none. GUI thread only, like the robots.
class CameraImageProvider : public QQuickImageProvider
{
public:
    CameraImageProvider();
    ~CameraImageProvider() override;

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    QImage m_noImage;
};
