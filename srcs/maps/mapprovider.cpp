#include "srcs/maps/mapprovider.h"

#include "resources/modelresources.h"
#include "srcs/maps/imagerelease.h"
#include "srcs/base/logging.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/maps/navmappainter.h"
#include "srcs/robots/robotcontainer.h"

#include <QUrl>

#include <utility>

namespace {

MapProvider *current = nullptr;

const QString CostMapPrefix = QStringLiteral("costMap");
const QString PreviewPrefix = QStringLiteral("preview-");

} // namespace

MapProvider::MapProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
    initModelResources();
    m_localisationMap = QImage(QStringLiteral(":/defaultmap"));
    qCDebug(lcMaps) << "default map size: " << m_localisationMap.size();
    current = this;
}

MapProvider::~MapProvider()
{
    qCDebug(lcMaps) << "MapProvider::~MapProvider()";
    if (current == this)
        current = nullptr;
}

MapProvider *MapProvider::instance()
{
    return current;
}

QImage MapProvider::requestImage(const QString &id, QSize *, const QSize &)
{
    if (id == QLatin1String("localisationMap"))
        return m_localisationMap;
    if (id == QLatin1String("navigationMap"))
        return m_navigationMap;
    if (id == QLatin1String("navEditor")) {
        const NavMapPainter *painter = NavMapPainter::instance();
        return painter ? painter->image() : QImage();
    }
    if (id.startsWith(CostMapPrefix)) {
        const RobotContainer *robots = RobotContainer::instance();
        // A text that is no number names robot 0, as the scene has always had it.
        const int robotId = QString(id).remove(CostMapPrefix).toInt();
        return robots ? robots->costMapImage(robotId) : QImage();
    }
    if (id.startsWith(PreviewPrefix)) {
        // The scene percent-encodes the map's name, and the engine hands it on partly decoded:
        // decoding the rest gives the name exactly ("%41" stays "%41", not "A").
        const MyAmbrix4 *fleet = MyAmbrix4::instance();
        return fleet ? fleet->mapPreview(QUrl::fromPercentEncoding(id.mid(PreviewPrefix.size()).toUtf8())) : QImage();
    }
    return QImage();
}

void MapProvider::setLocalisationMapImage(QImage image)
{
    releaseElsewhere(std::exchange(m_localisationMap, std::move(image)));
}

void MapProvider::setNavigationMapImage(QImage image)
{
    releaseElsewhere(std::exchange(m_navigationMap, std::move(image)));
}
