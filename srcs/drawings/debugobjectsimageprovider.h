#pragma once

#include <QQuickImageProvider>

// Serves the images of image drawings to the scene: "image://DebugObjectsImageProvider/"
// followed by the robot id, ":" and the key percent-encoded (encodeURIComponent). Reads the registry under its lock, so the scene
// may load asynchronously.
class DebugObjectsImageProvider : public QQuickImageProvider
{
public:
    DebugObjectsImageProvider();

    // An empty image unless the id is a robot id, ":" and the key of one of its image drawings.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
