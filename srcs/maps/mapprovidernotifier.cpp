#include "srcs/maps/mapprovidernotifier.h"

#include "srcs/base/jsonreader.h"
#include "srcs/base/logging.h"
#include "srcs/maps/mapprovider.h"
#include "srcs/controller/myambrix4.h"

#include <QPointer>

namespace {

QPointer<MapProviderNotifier> current;

} // namespace

MapProviderNotifier::MapProviderNotifier(QObject *parent)
    : QObject(parent)
{
    current = this;
    // The decoded maps arrive queued from the decoder threads, so these run in this thread.
    if (MyAmbrix4 *fleet = MyAmbrix4::instance()) {
        connect(fleet, &MyAmbrix4::localisationMapChanged, this, &MapProviderNotifier::setLocalisationMap);
        connect(fleet, &MyAmbrix4::navigationMapChanged, this, &MapProviderNotifier::setNavigationMap);
    } else {
        qCWarning(lcMaps) << "No fleet controller yet: the site maps will not be shown";
    }
}

MapProviderNotifier::~MapProviderNotifier()
{
    qCDebug(lcMaps) << "MapProviderNotifier::~MapProviderNotifier()";
}

MapProviderNotifier *MapProviderNotifier::instance()
{
    return current;
}

void MapProviderNotifier::setLocalisationMap(QImage image, QVariantMap parameters)
{
    // The provider serves the new image before anyone hears of it.
    if (MapProvider *provider = MapProvider::instance())
        provider->setLocalisationMapImage(image);
    parameters.insert(QStringLiteral("width"), image.width());
    parameters.insert(QStringLiteral("height"), image.height());
    m_parameters = std::move(parameters);
    emit localisationMapChanged();
}

void MapProviderNotifier::setNavigationMap(QImage image, QVariantMap)
{
    if (MapProvider *provider = MapProvider::instance())
        provider->setNavigationMapImage(image);
    qCDebug(lcMaps) << "navigationMapChanged";
    emit navigationMapChanged();
}

void MapProviderNotifier::emitNavEditorMapChanged()
{
    emit navEditorMapChanged();
}

double MapProviderNotifier::parameter(MapType t, const char *key) const
{
    if (t != LocalisationMap && t != NavigationMap)
        return 0;
    return JsonReader::toDouble(m_parameters.value(QLatin1String(key)));
}

double MapProviderNotifier::offsetx(MapType t) const
{
    return parameter(t, "offsetx");
}

double MapProviderNotifier::offsety(MapType t) const
{
    return parameter(t, "offsety");
}

double MapProviderNotifier::resolution(MapType t) const
{
    return parameter(t, "resolution");
}

double MapProviderNotifier::width(MapType t) const
{
    return parameter(t, "width");
}

double MapProviderNotifier::height(MapType t) const
{
    return parameter(t, "height");
}
