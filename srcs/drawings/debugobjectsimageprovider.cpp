#include "srcs/drawings/debugobjectsimageprovider.h"

#include "srcs/drawings/debugobjects.h"

#include <QUrl>

DebugObjectsImageProvider::DebugObjectsImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage DebugObjectsImageProvider::requestImage(const QString &id, QSize *, const QSize &)
{
    // The robot id is a number; the key after it is the sender's text, percent-encoded by the
    // scene and handed on partly decoded by the engine: decoding the rest gives it exactly.
    const int colon = id.indexOf(QLatin1Char(':'));
    DebugObjects *drawings = DebugObjects::instance();
    if (colon < 0 || !drawings)
        return QImage();
    return drawings->image(id.left(colon).toInt(), QUrl::fromPercentEncoding(id.mid(colon + 1).toUtf8()));
}
