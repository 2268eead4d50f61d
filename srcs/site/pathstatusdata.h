#pragma once

#include <QObject>

class PathStatus;

// One status node of the fleet's path network: where it is, which path and goal pose it
// belongs to, its current status and the robot on it. The status values are the fleet
// master's; the scene colours them.
class PathStatusData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(double x READ x NOTIFY xChanged)
    Q_PROPERTY(double y READ y NOTIFY yChanged)
    Q_PROPERTY(int goalPoseId READ goalPoseId NOTIFY goalPoseIdChanged)
    Q_PROPERTY(int pathId READ pathId NOTIFY pathIdChanged)
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(int robotId READ robotId NOTIFY robotIdChanged)

public:
    PathStatusData(int id, PathStatus *parent);
    ~PathStatusData() override;

    int id() const { return m_id; }
    double x() const { return m_x; }
    double y() const { return m_y; }
    int goalPoseId() const { return m_goalPoseId; }
    int pathId() const { return m_pathId; }
    int status() const { return m_status; }
    int robotId() const { return m_robotId; }

    void setX(double x);
    void setY(double y);
    void setGoalPoseId(int id);
    void setPathId(int id);
    void setStatus(int status);
    void setRobotId(int id);
    // Its layout was replaced: emits removed(), which its deletion a few turns later then does
    // not (PathStatus).
    void leave();

signals:
    void xChanged(double x);
    void yChanged(double y);
    void goalPoseIdChanged(int goalPoseId);
    void pathIdChanged(int pathId);
    void statusChanged(int status);
    void robotIdChanged(int robotId);
    void removed();

private:
    const int m_id;
    double m_x = 0;
    double m_y = 0;
    int m_goalPoseId = 0;
    int m_pathId = 0;
    int m_status = 0;
    int m_robotId = 0;
    bool m_left = false;
};
