#pragma once

#include <QImage>
#include <QQuickImageProvider>

// Serves the site maps, the map being edited, the robots' cost maps and the map previews to
// the scene under "image://MapProvider/<id>". The scene loads them synchronously, so
// requestImage runs in the GUI thread and reads the robots and the fleet controller there.
// Images go out at their own size.
class MapProvider : public QQuickImageProvider
{
public:
    MapProvider();
    ~MapProvider() override;

    // The process's instance: the one made last and not yet destroyed.
    static MapProvider *instance();

    // "localisationMap", "navigationMap", "navEditor", "costMap<robot id>",
    // "preview-<map name>", the name percent-encoded (encodeURIComponent); a null image for
    // anything else.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The decoded site maps; the replaced ones are freed off the GUI thread.
    void setLocalisationMapImage(QImage image);
    void setNavigationMapImage(QImage image);

private:
    QImage m_localisationMap; // the default map until the first localisation map arrives
    QImage m_navigationMap;
};
