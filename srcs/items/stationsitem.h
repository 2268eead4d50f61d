#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QTimer>

#include "srcs/items/quadbatchitem.h"

class GoalPosesItem;
class MasterRestClient;
class Station;
class StationsContainer;

// The site's stations, drawn as one item in shared batches (QuadBatchItem): under all of them
// each station's docking line, a green band from the station to its approach goal pose while the
// goal poses' drawing holds that goal pose; then each station's picture, by its type, else by its
// number of belts ("<n>belt.png"), else none, 120 px wide and 60 px a belt deep (at least
// 120 px), from its position to the right and turned about the middle of its left edge, or,
// without belts, a 120 px square turned about its centre on its position; over the pictures the
// explosions of removed stations (4 frames of 300 ms, at most 16 at a time, each over its
// station's picture until it ends); and above all the ids greater than 0, upright, on the middle
// of each drawing, drawn by the item's layer when it has one (so that the selected station's
// marker lies between the pictures and the ids). The station pictures share one texture, so
// that they are drawn in id order whatever their type. A site has up to 2048 stations: an item
// per station cost the scene dozens of the script engine's objects each, and the render thread
// a rebuild of its batches after each change. The map view asks it which station lies under
// the pointer (stationAt()), and what the operator handles of the selected station is an item
// of the map view's.
class StationsItem : public QuadBatchItem
{
    Q_OBJECT
    Q_PROPERTY(StationsContainer *stations READ stations WRITE setStations NOTIFY stationsChanged)
    // The goal poses' drawing, whose goal poses the docking lines reach.
    Q_PROPERTY(GoalPosesItem *dockingPoses READ dockingPoses WRITE setDockingPoses NOTIFY dockingPosesChanged)
    // The station-type catalogue, which says a type's number of belts.
    Q_PROPERTY(MasterRestClient *catalogue READ catalogue WRITE setCatalogue NOTIFY catalogueChanged)
    // What the next frame draws.
    Q_PROPERTY(int stationCount READ stationCount NOTIFY stationCountChanged)
    Q_PROPERTY(int explosionCount READ explosionCount NOTIFY explosionCountChanged)

public:
    static constexpr qreal Width = 120;
    static constexpr qreal BeltDepth = 60;
    static constexpr qreal LineWidth = 10;
    static constexpr int ExplosionFrames = 4;
    static constexpr int ExplosionFrameMs = 300;
    static constexpr int ExplosionsAtOnce = 16;

    enum Batch { DockingLines, Pictures, Explosions, Ids, BatchCount };

    // A station as the last build drew it: its position in scene pixels, its turn (degrees
    // clockwise), its drawing about the position before the turn, the number of belts its
    // picture was chosen by (2 for a station without belts), its picture (a file name of the
    // station pictures, or empty), whether its id is drawn and where, where its docking line
    // ends, and the frame its explosion shows.
    struct Shown
    {
        int id = 0;
        QPointF position;
        qreal rotation = 0;
        QRectF drawing;
        int belts = 0;
        bool centred = false;
        QString picture;
        bool labelled = false;
        QPointF labelAt;
        bool docked = false;
        QPointF dockingEnd;
        int explosionFrame = -1;
    };

    explicit StationsItem(QQuickItem *parent = nullptr);
    ~StationsItem() override;

    StationsContainer *stations() const;
    void setStations(StationsContainer *stations);
    GoalPosesItem *dockingPoses() const;
    void setDockingPoses(GoalPosesItem *poses);
    MasterRestClient *catalogue() const;
    void setCatalogue(MasterRestClient *catalogue);
    int stationCount() const { return m_shown.size(); }
    int explosionCount() const { return m_explosions.size(); }
    // The stations the last build drew, in id order, and the explosions, in the order they began.
    const QVector<Shown> &shown() const { return m_shown; }
    QVector<Shown> explosions() const;
    // The file names of the station pictures there are.
    QStringList pictures() const { return m_places.keys(); }

    // The station whose drawing, as drawn and turned, lies under the point (the item's
    // coordinates), the one drawn on top first; null where none does.
    Q_INVOKABLE Station *stationAt(qreal x, qreal y) const;
    // The drawing of a station as it is drawn now: its rectangle about the station's position
    // before the turn.
    Q_INVOKABLE QRectF drawingOf(Station *station) const;

signals:
    void stationsChanged();
    void dockingPosesChanged();
    void catalogueChanged();
    void stationCountChanged();
    void explosionCountChanged();
    // The stations were drawn anew (once a build): what follows them looks again.
    void drawn();

protected:
    void updatePolish() override;
    QImage batchPicture(int batch) override;

private:
    // What a station type draws.
    struct Look
    {
        int belts = 0;
        bool centred = false;
        QRectF drawing;
        QString picture;
    };
    Look lookOf(const QString &type) const;
    void watch();
    void stationRemoved(const QObject *station);
    void explosionsOn();
    void draw(const Shown &station);

    QPointer<StationsContainer> m_stations;
    QPointer<GoalPosesItem> m_dockingPoses;
    QPointer<MasterRestClient> m_catalogue;
    // The station pictures side by side in one picture, and where each lies in it.
    QImage m_atlas;
    QHash<QString, QRectF> m_places;
    QVector<Shown> m_shown;
    // The stations drawn, as m_shown, and the index of each: a removed station is told by its
    // address, as it goes.
    QVector<const Station *> m_drawn;
    QHash<const QObject *, int> m_index;
    // The stations connected (watch()), each once, when it comes: a site's thousands, connected
    // again with each document, cost as many allocations a document. A station leaves the set as
    // it goes, while its address is still its own, so that one made where it lay is connected as
    // new. Each removal names its station through its own connection: QObject::sender() searches
    // every connection into this item, 8192 with the stations at their cap, which made replacing
    // them all quadratic.
    QSet<const QObject *> m_watched;
    struct Explosion
    {
        Shown station;
        QElapsedTimer clock;
    };
    QVector<Explosion> m_explosions;
    QTimer m_explosionClock;
};
