#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QVariant>
#include <QVariantList>

class GoalPose;

// The fleet's goal poses as the fleet master last published them (its locations document),
// edited in place by the operator. Accepting sends the whole edited set as one replacement
// command and changes nothing here; rejecting reloads the last document. A new document is
// merged into the goal poses held, so they keep their scene items.
class GoalPoseContainer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit GoalPoseContainer(QObject *parent = nullptr);
    ~GoalPoseContainer() override;

    // The process's instance: the one made last and not yet destroyed.
    static GoalPoseContainer *instance();

    int count() const { return m_goalPoses.size(); }

    Q_INVOKABLE GoalPose *findGoalPose(int id) const;
    // Every goal pose as a GoalPose*, in ascending id order.
    Q_INVOKABLE QVariantList goalPoses() const;
    Q_INVOKABLE void removeGoalPose(int id);
    Q_INVOKABLE void addNewGoalPose(double x, double y);
    Q_INVOKABLE void rejectChanges();
    Q_INVOKABLE void acceptChanges();
    // The first goal pose, in id order, closer than 0.5 m to the point; invalid if none.
    Q_INVOKABLE QVariant findGoalPoseAt(double x, double y) const;

    // Takes a locations document ({"DATA": [{"id", "x", "y", "phi", "type"}, ...]}).
    void load(const QByteArray &data);
    // The next document is read in full even when its bytes are the last one's (the fleet
    // controller asks so after a lost connection); rejecting still returns to the last one.
    void readNextDocumentInFull() { m_readNextInFull = true; }
    // The smallest id of 1 or more that no goal pose uses.
    int nextFreeId() const;

signals:
    void countChanged(int count);
    void poseRemoved(int id);

private:
    void takeAndDelete(int id);

    QMap<int, GoalPose *> m_goalPoses;
    QByteArray m_lastDocument;
    bool m_readNextInFull = false;
};
