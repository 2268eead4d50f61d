#pragma once

#include <QImage>
#include <QObject>
#include <QVariantMap>

// The scene's view of the two site maps: hands each decoded map to the MapProvider, keeps the
// localisation map's geometry, and tells the scene which image to reload. Both map kinds are
// placed by the localisation map's geometry. GUI thread only.
class MapProviderNotifier : public QObject
{
    Q_OBJECT

public:
    // A fixed underlying type: the scene may pass any number.
    enum MapType : int { LocalisationMap = 0, NavigationMap = 1 };
    Q_ENUM(MapType)

    explicit MapProviderNotifier(QObject *parent = nullptr);
    ~MapProviderNotifier() override;

    // The process's instance: the one made last and not yet destroyed.
    static MapProviderNotifier *instance();

    // The localisation map's "offsetx", "offsety", "resolution", "width" and "height" for
    // either map kind; 0 for a missing key and for any other value of t.
    Q_INVOKABLE double offsetx(MapType t) const;
    Q_INVOKABLE double offsety(MapType t) const;
    Q_INVOKABLE double resolution(MapType t) const;
    Q_INVOKABLE double width(MapType t) const;
    Q_INVOKABLE double height(MapType t) const;

signals:
    void localisationMapChanged();
    void navigationMapChanged();
    void navEditorMapChanged();

public slots:
    void setLocalisationMap(QImage image, QVariantMap parameters);
    // The parameters of a navigation map are not kept.
    void setNavigationMap(QImage image, QVariantMap parameters);
    void emitNavEditorMapChanged();

private:
    double parameter(MapType t, const char *key) const;

    QVariantMap m_parameters;
};
