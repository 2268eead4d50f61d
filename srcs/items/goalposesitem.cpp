#include "srcs/items/goalposesitem.h"

#include <QImageReader>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

#include "srcs/items/follow.h"
#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"

namespace {

// The strips' frames side by side: the marker's 200 px frames of a 600 by 201 strip drawn
// 200 px square, the charging symbol's 96 px frames of a 576 by 160 strip.
constexpr qreal MarkerFrameV = 200.0 / 201.0;

} // namespace

constexpr QSizeF GoalPosesItem::ChargingSize;

GoalPosesItem::GoalPosesItem(QQuickItem *parent)
    : QuadBatchItem({{QStringLiteral("/goalpose")},
                     {QStringLiteral("/parking"), 0.8},
                     {QStringLiteral("/charging"), 0.8},
                     {Labels}},
                    parent)
{
    // Upright at its height, as the picture is drawn.
    const QSize parking = QImageReader(QStringLiteral(":/parking")).size();
    m_parking = parking.isValid() && parking.height() > 0
                    ? QSizeF(SymbolHeight * parking.width() / parking.height(), SymbolHeight)
                    : QSizeF(SymbolHeight, SymbolHeight);
}

GoalPosesItem::~GoalPosesItem() = default;

void GoalPosesItem::setGoalPoses(GoalPoseContainer *goalPoses)
{
    // A document tells its count once, after all its goal poses came and went.
    const auto watch = [this](GoalPoseContainer *container) {
        connect(container, &GoalPoseContainer::countChanged, this, &GoalPosesItem::posesCame);
        connect(container, &GoalPoseContainer::poseRemoved, this, &GoalPosesItem::poseLeft);
    };
    // The goal poses of a container still there no longer reach the item; those of one deleted
    // went with it, and took their connections along.
    const bool held = m_goalPoses;
    if (!follow(this, m_goalPoses, goalPoses, watch))
        return;
    if (held) {
        for (const Watched &watched : qAsConst(m_watched)) {
            if (watched.pose)
                disconnect(watched.pose, nullptr, this, nullptr);
        }
    }
    m_watched.clear();
    emit goalPosesChanged();
    posesCame();
}

// As the map view's clock ticks, one group after the other moves on to its next frame.
void GoalPosesItem::setTick(int tick)
{
    if (m_tick == tick)
        return;
    const int steps = tick - m_tick;
    m_tick = tick;
    if (steps == 1)
        ++m_frames[group(tick)];
    emit tickChanged();
    schedule();
}

// Every goal pose tells of its moves and type changes; a connection made once stays until either
// goes. A document's goal poses are merged into those held, which keep their connections: only
// those new to the item are connected.
void GoalPosesItem::watch()
{
    m_watching.clear();
    if (m_goalPoses) {
        const QMap<int, GoalPose *> &poses = m_goalPoses->poseMap();
        m_watching.reserve(poses.size());
        // Both in id order: one walk over both finds the new ones.
        auto watched = m_watched.cbegin();
        for (auto it = poses.cbegin(); it != poses.cend(); ++it) {
            while (watched != m_watched.cend() && watched->id < it.key())
                ++watched;
            GoalPose *pose = it.value();
            if (watched == m_watched.cend() || watched->id != it.key() || watched->pose != pose) {
                connect(pose, &GoalPose::poseChanged, this, &GoalPosesItem::poseMoved);
                connect(pose, &GoalPose::typeChanged, this, &GoalPosesItem::schedule);
            }
            m_watching.append({it.key(), pose});
        }
    }
    m_watched.swap(m_watching);
}

void GoalPosesItem::poseLeft(int id)
{
    const auto byId = [](const Watched &watched, int id) { return watched.id < id; };
    const auto it = std::lower_bound(m_watched.begin(), m_watched.end(), id, byId);
    if (it != m_watched.end() && it->id == id)
        it->pose = nullptr;
}

void GoalPosesItem::poseMoved()
{
    schedule();
    // Told as the change comes, once until the build: what follows the goal poses is then built
    // in the same polish of the window. Told by the build, in that polish, it would ask the
    // window for a frame more, which waits until the render thread has drawn this one.
    if (!std::exchange(m_moved, true))
        emit posesChanged();
}

void GoalPosesItem::posesCame()
{
    restructure();
    poseMoved();
}

void GoalPosesItem::updatePolish()
{
    if (watchDue())
        watch();
    m_moved = false;
    clearBatches();
    const int before = m_shown.size();
    m_shown.clear();
    if (m_goalPoses) {
        const QMap<int, GoalPose *> &poses = m_goalPoses->poseMap();
        m_shown.reserve(poses.size());
        reserve(Markers, poses.size());
        if (!poses.isEmpty())
            reserveLabels(Ids, poses.size(), poses.lastKey());
        const qreal turnLabels = qDegreesToRadians(idRotation());
        const QPointF ux(std::cos(turnLabels), std::sin(turnLabels)), uy(-std::sin(turnLabels), std::cos(turnLabels));
        for (const GoalPose *pose : poses) {
            const QPointF c = scenePoint(QPointF(pose->x(), pose->y()));
            // The scene turns clockwise, the map's headings anticlockwise.
            const qreal turn = qDegreesToRadians(-pose->phi());
            const QPointF ex(std::cos(turn), std::sin(turn)), ey(-std::sin(turn), std::cos(turn));
            const int frames = m_frames[group(pose->id())];
            Shown shown{pose->id(), c, -pose->phi(), Markers, frames % MarkerFrames, frames % ChargingFrames, pose->id() > 0};
            const qreal u = qreal(shown.markerFrame) / MarkerFrames;
            quad(vertices(Markers), c - (ex + ey) * (MarkerSize / 2), ex * MarkerSize, ey * MarkerSize, u, 0,
                 u + 1.0 / MarkerFrames, MarkerFrameV);
            reach(c, MarkerSize);
            // The symbols stand upright on their bottom-left corner, the position.
            if (pose->type() == GoalPose::GoalPoseType_Parking) {
                shown.symbol = Parking;
                quad(vertices(Parking), c - uy * m_parking.height(), ux * m_parking.width(), uy * m_parking.height(), 0,
                     0, 1, 1);
            } else if (pose->type() == GoalPose::GoalPoseType_Charging) {
                shown.symbol = Charging;
                const qreal cu = qreal(shown.chargingFrame) / ChargingFrames;
                quad(vertices(Charging), c - uy * ChargingSize.height(), ux * ChargingSize.width(),
                     uy * ChargingSize.height(), cu, 0, cu + 1.0 / ChargingFrames, 1);
            }
            if (shown.labelled)
                label(Ids, c, pose->id());
            m_shown.append(shown);
        }
    }
    built();
    if (m_shown.size() != before)
        emit poseCountChanged();
}

GoalPose *GoalPosesItem::goalPoseAt(qreal x, qreal y) const
{
    if (!m_goalPoses)
        return nullptr;
    const QPointF p(x, y);
    // Topmost first: the last drawn.
    const QMap<int, GoalPose *> &poses = m_goalPoses->poseMap();
    for (auto it = poses.cend(); it != poses.cbegin();) {
        --it;
        const QPointF d = scenePoint(QPointF((*it)->x(), (*it)->y())) - p;
        if (std::abs(d.x()) <= MarkerSize / 2 && std::abs(d.y()) <= MarkerSize / 2)
            return *it;
    }
    return nullptr;
}
