#include "srcs/items/stationsitem.h"

#include <QDir>
#include <QPainter>
#include <QtMath>

#include <cmath>

#include "srcs/items/follow.h"
#include "srcs/items/goalposesitem.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/site/station.h"
#include "srcs/site/stationscontainer.h"

namespace {

const QString PictureFolder = QStringLiteral(":/icons/stations");
// Between two pictures of the shared texture: a zoomed-out map samples a mipmap level in which
// a few pixels of a picture's neighbours would reach into its edge.
constexpr int AtlasGap = 16;
// A type's number of belts up to this; beyond it is no count.
constexpr double MostBelts = 2147483647;

// A point of a turned drawing: `local` about the position, turned by `turn` (a unit vector).
QPointF turned(const QPointF &local, const QPointF &turn)
{
    return QPointF(local.x() * turn.x() - local.y() * turn.y(), local.x() * turn.y() + local.y() * turn.x());
}

QPointF unit(qreal degrees)
{
    const qreal r = qDegreesToRadians(degrees);
    return QPointF(std::cos(r), std::sin(r));
}

// A number of belts as the catalogue holds it: a number, or a text of one. Anything but a count
// of at least 1 is none.
int beltsOf(const QVariant &value)
{
    bool ok = false;
    double belts = 0;
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        belts = value.toDouble(&ok);
        break;
    case QMetaType::Bool:
        belts = value.toBool() ? 1 : 0;
        ok = true;
        break;
    case QMetaType::QString:
        belts = value.toString().trimmed().toDouble(&ok);
        break;
    default:
        break;
    }
    return ok && std::isfinite(belts) && belts >= 1 && belts <= MostBelts ? int(std::floor(belts)) : 0;
}

} // namespace

StationsItem::StationsItem(QQuickItem *parent)
    : QuadBatchItem({{QString(), 0.5}, {QString()}, {QStringLiteral("/explosion")}, {Labels, 1, false, true}}, parent)
{
    // The pictures in a row, each as big as it is drawn from.
    QVector<QPair<QString, QImage>> pictures;
    QSize size(0, 0);
    const QStringList names = QDir(PictureFolder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QImage picture(PictureFolder + QLatin1Char('/') + name);
        if (picture.isNull())
            continue;
        pictures.append({name, picture});
        size.rwidth() += picture.width() + AtlasGap;
        size.rheight() = std::max(size.height(), picture.height());
    }
    if (pictures.isEmpty())
        return;
    m_atlas = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_atlas.fill(Qt::transparent);
    QPainter painter(&m_atlas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    int x = 0;
    for (const auto &picture : qAsConst(pictures)) {
        painter.drawImage(x, 0, picture.second);
        m_places.insert(picture.first,
                        QRectF(qreal(x) / size.width(), 0, qreal(picture.second.width()) / size.width(),
                               qreal(picture.second.height()) / size.height()));
        x += picture.second.width() + AtlasGap;
    }
    painter.end();

    m_explosionClock.setSingleShot(true);
    connect(&m_explosionClock, &QTimer::timeout, this, &StationsItem::explosionsOn);
}

StationsItem::~StationsItem() = default;

QImage StationsItem::batchPicture(int batch)
{
    if (batch == Pictures)
        return m_atlas;
    if (batch == DockingLines) {
        // A band of one colour: the docking line's green.
        QImage green(4, 4, QImage::Format_ARGB32_Premultiplied);
        green.fill(QColor(0, 255, 0));
        return green;
    }
    return QuadBatchItem::batchPicture(batch);
}

StationsContainer *StationsItem::stations() const
{
    return m_stations;
}

GoalPosesItem *StationsItem::dockingPoses() const
{
    return m_dockingPoses;
}

MasterRestClient *StationsItem::catalogue() const
{
    return m_catalogue;
}

void StationsItem::setStations(StationsContainer *stations)
{
    // A document tells its count once, after its stations came, changed and went: its values
    // for the stations held reach them silently, and the build reads them.
    const auto watch = [this](StationsContainer *container) {
        connect(container, &StationsContainer::countChanged, this, &StationsItem::restructure);
    };
    if (!follow(this, m_stations, stations, watch))
        return;
    emit stationsChanged();
    restructure();
}

void StationsItem::setDockingPoses(GoalPosesItem *poses)
{
    // Goal poses came, went or moved: the docking lines follow, and a station whose approach
    // goal pose came after it draws its line. Without stations there is nothing to follow.
    const auto watch = [this](GoalPosesItem *item) {
        connect(item, &GoalPosesItem::posesChanged, this, [this] {
            if (m_stations && m_stations->count() > 0)
                schedule();
        });
    };
    if (!follow(this, m_dockingPoses, poses, watch))
        return;
    emit dockingPosesChanged();
    schedule();
}

void StationsItem::setCatalogue(MasterRestClient *catalogue)
{
    const auto watch = [this](MasterRestClient *client) {
        connect(client, &MasterRestClient::stationTypesReceived, this, &StationsItem::schedule);
    };
    if (!follow(this, m_catalogue, catalogue, watch))
        return;
    emit catalogueChanged();
    schedule();
}

// Every station tells of its moves, its type, its approach and its removal; a connection made
// once stays until either goes. A document's stations are merged into those held, which keep
// their connections: only those new to the item are connected.
void StationsItem::watch()
{
    if (!m_stations)
        return;
    // Room for every station at once, kept as they go: a site's thousands inserted one by one
    // grew the set step by step, and removed one by one shrank it again.
    m_watched.reserve(m_watched.size() + m_stations->stationMap().size());
    for (Station *station : m_stations->stationMap()) {
        if (m_watched.contains(station))
            continue;
        m_watched.insert(station);
        connect(station, &Station::poseChanged, this, &StationsItem::schedule);
        connect(station, &Station::stationTypeChanged, this, &StationsItem::schedule);
        connect(station, &Station::dockingPoseIdChanged, this, &StationsItem::schedule);
        connect(station, &Station::removed, this, [this, station] { stationRemoved(station); });
    }
}

StationsItem::Look StationsItem::lookOf(const QString &type) const
{
    Look look;
    look.belts = m_catalogue ? beltsOf(m_catalogue->stationValue(type, QStringLiteral("number-of-belts"))) : 0;
    if (look.belts == 0) {
        // Without belts: a square about the position, with the picture of two belts when its
        // type has none.
        look.centred = true;
        look.belts = 2;
        look.drawing = QRectF(-Width / 2, -Width / 2, Width, Width);
    } else {
        const qreal depth = std::max(Width, BeltDepth * look.belts);
        look.drawing = QRectF(0, -depth / 2, Width, depth);
    }
    // A type is the fleet master's text: only a picture of that very name is taken.
    const QString byType = type + QStringLiteral(".png");
    const QString byBelts = QString::number(look.belts) + QStringLiteral("belt.png");
    look.picture = m_places.contains(byType) ? byType : m_places.contains(byBelts) ? byBelts : QString();
    return look;
}

QRectF StationsItem::drawingOf(Station *station) const
{
    return station ? lookOf(station->stationType()).drawing : QRectF();
}

void StationsItem::draw(const Shown &station)
{
    const QPointF turn = unit(station.rotation);
    const QRectF &d = station.drawing;
    const QPointF corner = station.position + turned(d.topLeft(), turn);
    const QPointF ex = turned(QPointF(d.width(), 0), turn), ey = turned(QPointF(0, d.height()), turn);
    const auto place = m_places.constFind(station.picture);
    if (place != m_places.cend())
        quad(vertices(Pictures), corner, ex, ey, place->left(), place->top(), place->right(), place->bottom());
    if (station.explosionFrame >= 0) {
        // A square of the drawing's smaller side in its middle.
        const qreal side = std::min(d.width(), d.height());
        const QPointF o = station.position + turned(d.center() - QPointF(side / 2, side / 2), turn);
        const qreal u = qreal(station.explosionFrame) / ExplosionFrames;
        quad(vertices(Explosions), o, turned(QPointF(side, 0), turn), turned(QPointF(0, side), turn), u, 0,
             u + 1.0 / ExplosionFrames, 1);
    }
    if (station.docked) {
        const QPointF along = station.dockingEnd - station.position;
        const qreal length = std::hypot(along.x(), along.y());
        if (length > 0) {
            const QPointF across = QPointF(-along.y(), along.x()) / length * LineWidth;
            quad(vertices(DockingLines), station.position - across / 2, along, across, 0, 0, 1, 1);
        }
    }
    if (station.labelled)
        label(Ids, station.labelAt, station.id);
}

void StationsItem::updatePolish()
{
    if (watchDue())
        watch();
    clearBatches();
    const int before = m_shown.size();
    m_shown.clear();
    m_drawn.clear();
    m_index.clear();
    if (m_stations) {
        const QMap<int, Station *> &stations = m_stations->stationMap();
        m_shown.reserve(stations.size());
        m_drawn.reserve(stations.size());
        // As the set of those watched (watch()).
        m_index.reserve(stations.size());
        const GoalPoseContainer *poses = m_dockingPoses ? m_dockingPoses->goalPoses() : nullptr;
        // A site has thousands of stations of a few types.
        QHash<QString, Look> looks;
        for (const Station *station : stations) {
            auto look = looks.constFind(station->stationType());
            if (look == looks.cend())
                look = looks.insert(station->stationType(), lookOf(station->stationType()));
            Shown shown;
            shown.id = station->id();
            shown.position = scenePoint(QPointF(station->x(), station->y()));
            // The scene turns clockwise, the map's headings anticlockwise.
            shown.rotation = -station->phi();
            shown.drawing = look->drawing;
            shown.belts = look->belts;
            shown.centred = look->centred;
            shown.picture = look->picture;
            shown.labelled = station->id() > 0;
            // On the middle of the drawing.
            shown.labelAt = shown.position + turned(shown.drawing.center(), unit(shown.rotation));
            const GoalPose *pose = poses && station->dockingPoseId() >= 0 ? poses->findGoalPose(station->dockingPoseId())
                                                                          : nullptr;
            if (pose) {
                shown.docked = true;
                shown.dockingEnd = scenePoint(QPointF(pose->x(), pose->y()));
            }
            draw(shown);
            const QRectF &d = shown.drawing;
            // The farthest corner of the drawing from the position, whichever way it turns.
            const qreal reachOut = std::max(std::hypot(d.left(), d.top()), std::hypot(d.right(), d.bottom()));
            reach(shown.position, 2 * reachOut);
            m_index.insert(station, m_shown.size());
            m_shown.append(shown);
            m_drawn.append(station);
        }
    }
    for (const Explosion &explosion : qAsConst(m_explosions))
        draw(explosion.station);
    built();
    if (m_shown.size() != before)
        emit stationCountChanged();
    emit drawn();
}

// A removed station that was drawn goes up in an explosion over its picture, while the item
// shows and no more than a few explode at once: a document may remove thousands of stations.
// Told by the station as it goes: only its address is read.
void StationsItem::stationRemoved(const QObject *station)
{
    m_watched.remove(station);
    const int index = m_index.value(station, -1);
    if (index < 0 || m_drawn.at(index) != station)
        return;
    m_index.remove(station);
    m_drawn[index] = nullptr;
    schedule();
    if (!isVisible() || m_explosions.size() >= ExplosionsAtOnce)
        return;
    Explosion explosion{m_shown.at(index), {}};
    explosion.station.docked = false;
    explosion.station.explosionFrame = 0;
    explosion.clock.start();
    m_explosions.append(explosion);
    emit explosionCountChanged();
    if (!m_explosionClock.isActive())
        m_explosionClock.start(ExplosionFrameMs);
}

// Each explosion shows the frame of its time; the clock wakes at the next change of any.
void StationsItem::explosionsOn()
{
    const int before = m_explosions.size();
    qint64 next = ExplosionFrameMs;
    for (int i = m_explosions.size() - 1; i >= 0; --i) {
        Explosion &explosion = m_explosions[i];
        const qint64 elapsed = explosion.clock.elapsed();
        const int frame = int(elapsed / ExplosionFrameMs);
        if (frame >= ExplosionFrames) {
            m_explosions.remove(i);
            continue;
        }
        explosion.station.explosionFrame = frame;
        next = std::min(next, (frame + 1) * ExplosionFrameMs - elapsed);
    }
    schedule();
    if (m_explosions.size() != before)
        emit explosionCountChanged();
    if (!m_explosions.isEmpty())
        m_explosionClock.start(int(std::max<qint64>(1, next)));
}

QVector<StationsItem::Shown> StationsItem::explosions() const
{
    QVector<Shown> shown;
    for (const Explosion &explosion : m_explosions)
        shown.append(explosion.station);
    return shown;
}

Station *StationsItem::stationAt(qreal x, qreal y) const
{
    if (!m_stations)
        return nullptr;
    const QPointF p(x, y);
    // Topmost first: the last drawn. A station is taken as drawn, while it is still there.
    for (int i = m_shown.size() - 1; i >= 0; --i) {
        const Shown &shown = m_shown.at(i);
        const QPointF local = turned(p - shown.position, unit(-shown.rotation));
        if (!shown.drawing.contains(local))
            continue;
        Station *station = m_stations->findStation(shown.id);
        if (station && station == m_drawn.at(i))
            return station;
    }
    return nullptr;
}
