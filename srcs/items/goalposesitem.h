#pragma once

#include <QPointer>
#include <QSizeF>

#include "srcs/items/quadbatchitem.h"

class GoalPose;
class GoalPoseContainer;

// The site's goal poses, drawn as one item: each its 80 px marker turned to its heading, the
// parking symbol or the charging symbol of its type (at opacity 0.8, its bottom-left corner on
// the position, upright), and its id when greater than 0 (upright, above all markers), in
// shared batches (QuadBatchItem). A site has up to 8192 goal poses: an item per goal pose cost
// the scene kilobytes each, the script engine's collector thousands of objects, and the render
// thread a rebuild of its batches after each change. The marker and the charging symbol are
// animated by frames of their picture strips: the goal poses fall into four groups by id, and
// each tick of `tick` moves one group on to its next frame, as the map view's clock says. The
// map view asks it which goal pose lies under the pointer (goalPoseAt()).
class GoalPosesItem : public QuadBatchItem
{
    Q_OBJECT
    Q_PROPERTY(GoalPoseContainer *goalPoses READ goalPoses WRITE setGoalPoses NOTIFY goalPosesChanged)
    // The animations' clock: each tick moves one group of goal poses on to its next frame.
    Q_PROPERTY(int tick READ tick WRITE setTick NOTIFY tickChanged)
    // What the next frame draws.
    Q_PROPERTY(int poseCount READ poseCount NOTIFY poseCountChanged)

public:
    // The marker's side in scene pixels, which is also the square a click takes it on.
    static constexpr qreal MarkerSize = 80;
    static constexpr int MarkerFrames = 3;
    static constexpr int ChargingFrames = 6;
    static constexpr QSizeF ChargingSize{48, 80};
    static constexpr qreal SymbolHeight = 80;
    static constexpr int Groups = 4;

    enum Batch { Markers, Parking, Charging, Ids, BatchCount };

    // A goal pose as the last build drew it: its middle in scene pixels, its heading as drawn
    // (degrees clockwise), its type symbol's batch (Markers for none), the frames its marker
    // and charging symbol show, and whether its id is drawn.
    struct Shown
    {
        int id = 0;
        QPointF centre;
        qreal heading = 0;
        Batch symbol = Markers;
        int markerFrame = 0;
        int chargingFrame = 0;
        bool labelled = false;
    };

    explicit GoalPosesItem(QQuickItem *parent = nullptr);
    ~GoalPosesItem() override;

    GoalPoseContainer *goalPoses() const { return m_goalPoses; }
    void setGoalPoses(GoalPoseContainer *goalPoses);
    int tick() const { return m_tick; }
    void setTick(int tick);
    int poseCount() const { return m_shown.size(); }
    // What the last build drew, in the order drawn.
    const QVector<Shown> &shown() const { return m_shown; }

    // The goal pose whose marker square lies under the point (the item's coordinates), the one
    // drawn on top first; null where none does.
    Q_INVOKABLE GoalPose *goalPoseAt(qreal x, qreal y) const;
    // The frame the marker and the charging symbol of a goal pose with that id show now.
    Q_INVOKABLE int markerFrame(int id) const { return m_frames[group(id)] % MarkerFrames; }
    Q_INVOKABLE int chargingFrame(int id) const { return m_frames[group(id)] % ChargingFrames; }

signals:
    void goalPosesChanged();
    void tickChanged();
    void poseCountChanged();
    // Goal poses moved, came or went (once until the build that shows it): what follows them
    // looks again.
    void posesChanged();

protected:
    void updatePolish() override;

private:
    static int group(int id) { return ((id % Groups) + Groups) % Groups; }
    // Connects the goal poses that came since the last time.
    void watch();
    // The goal pose of the id left the container: a goal pose under that id later is another.
    void poseLeft(int id);
    // A goal pose moved: what follows goal poses is told (posesChanged()).
    void poseMoved();
    // Goal poses came or went: those new are watched, and what follows them is told.
    void posesCame();

    QPointer<GoalPoseContainer> m_goalPoses;
    int m_tick = 0;
    // Each group's frame count so far; the marker and the charging symbol loop through theirs.
    int m_frames[Groups] = {0, 0, 0, 0};
    QVector<Shown> m_shown;
    // The goal poses connected, in id order, as watch() last found them. Each is connected once,
    // when it comes: a site's thousands, connected again with each document, cost as many
    // allocations a document. Its container tells each goal pose that leaves it (one connection,
    // where one of each goal pose's own would cost allocations a goal pose), whose entry is
    // cleared then, while it still lives: a goal pose a later document brings under its id, or
    // one made where it lay, is connected as new.
    struct Watched
    {
        int id;
        const GoalPose *pose;
    };
    QVector<Watched> m_watched;
    // The next watch()'s list, kept with its room so that a document allocates none.
    QVector<Watched> m_watching;
    QSizeF m_parking;
    bool m_moved = false;
};
