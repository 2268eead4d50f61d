#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>

class PathNode;
class Pose;

// A named location of the fleet (a plain position, a parking or a charging place) that robots
// are sent to. The scene draws all goal poses with one item, which follows their signals. A
// goal pose that a document leaves out is gone from its container at once (removed(), then `gone`) and deleted on a later turn: a
// document may replace thousands, and their deletion, which tears down their scene wrappers
// too, would hold the window in the document's own turn. The pose's
// values are its own properties as well: a site's thousands of scene items read them there, so
// that no pose of theirs needs a wrapper of the scene's script engine, which every run of its
// garbage collector visits and every deletion of a goal pose tears down.
class GoalPose : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(Pose *pose READ pose NOTIFY poseChanged)
    Q_PROPERTY(double x READ x NOTIFY poseChanged)
    Q_PROPERTY(double y READ y NOTIFY poseChanged)
    Q_PROPERTY(double phi READ phi NOTIFY poseChanged)
    Q_PROPERTY(GoalPoseType type READ type WRITE setType NOTIFY typeChanged)
    // True once its container no longer holds it.
    Q_PROPERTY(bool gone READ isGone NOTIFY removed)

public:
    enum GoalPoseType { GoalPoseType_Normal = 0, GoalPoseType_Parking = 1, GoalPoseType_Charging = 2 };
    Q_ENUM(GoalPoseType)

    explicit GoalPose(int id, QObject *parent = nullptr);
    ~GoalPose() override;

    int id() const { return m_id; }
    Pose *pose() const { return m_pose; }
    double x() const;
    double y() const;
    double phi() const;
    // The pose's place, x and y.
    QPointF position() const;
    GoalPoseType type() const { return m_type; }
    void setType(GoalPoseType type);
    bool isGone() const { return m_gone; }
    // Its container no longer holds it: emits removed(), which its deletion then does not.
    void leave();

    // The word of a type in documents and commands ("pose", "parking", "charging"), and back:
    // any word but "parking" and "charging" is a plain position.
    static QString typeWord(GoalPoseType type);
    static GoalPoseType typeFromWord(const QString &word);

    Q_INVOKABLE void setPose(double x, double y, double phi);
    Q_INVOKABLE void setClicked();

signals:
    void poseChanged();
    void clicked(int id);
    void removed();
    void typeChanged();

private slots:
    void on_poseChanged();
    void on_moveStarted();
    void on_moveFinished();

private:
    const int m_id;
    Pose *m_pose;
    GoalPoseType m_type = GoalPoseType_Normal;
    bool m_gone = false;
    // The path nodes a drag moves along. Guarded: a document or an edit may delete a node
    // while the drag goes on, and that node is then skipped.
    QList<QPointer<PathNode>> m_collectedNodes;
};
