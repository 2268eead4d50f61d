#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>

class PathNode;
class Pose;

// A named location of the fleet (a plain position, a parking or a charging place) that robots
// are sent to. Its scene item binds through qmlObj and removes itself on removed().
class GoalPose : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(Pose *pose READ pose NOTIFY poseChanged)
    Q_PROPERTY(QObject *qmlObj READ qmlObj WRITE setQmlObj NOTIFY qmlObjChanged)
    Q_PROPERTY(GoalPoseType type READ type WRITE setType NOTIFY typeChanged)

public:
    enum GoalPoseType { GoalPoseType_Normal = 0, GoalPoseType_Parking = 1, GoalPoseType_Charging = 2 };
    Q_ENUM(GoalPoseType)

    explicit GoalPose(int id, QObject *parent = nullptr);
    ~GoalPose() override;

    int id() const { return m_id; }
    Pose *pose() const { return m_pose; }
    // The pose's place, x and y.
    QPointF position() const;
    QObject *qmlObj() const { return m_qmlObj; }
    void setQmlObj(QObject *qmlObj);
    GoalPoseType type() const { return m_type; }
    void setType(GoalPoseType type);

    // The word of a type in documents and commands ("pose", "parking", "charging"), and back:
    // any word but "parking" and "charging" is a plain position.
    static QString typeWord(GoalPoseType type);
    static GoalPoseType typeFromWord(const QString &word);

    Q_INVOKABLE void setPose(double x, double y, double phi);
    Q_INVOKABLE void setClicked();

signals:
    void poseChanged();
    void qmlObjChanged();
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
    QPointer<QObject> m_qmlObj;
    GoalPoseType m_type = GoalPoseType_Normal;
    // The path nodes a drag moves along. Guarded: a document or an edit may delete a node
    // while the drag goes on, and that node is then skipped.
    QList<QPointer<PathNode>> m_collectedNodes;
};
