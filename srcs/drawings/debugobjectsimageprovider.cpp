#include "srcs/drawings/debugobjectsimageprovider.h"

#include "srcs/drawings/debugobjects.h"

DebugObjectsImageProvider::DebugObjectsImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage DebugObjectsImageProvider::requestImage(const QString &id, QSize *, const QSize &)
{
    const QStringList parts = id.split(QLatin1Char(':'));
    DebugObjects *drawings = DebugObjects::instance();
    if (parts.size() != 2 || !drawings)
        return QImage();
    return drawings->image(parts.at(0).toInt(), parts.at(1));
}
