#pragma once

#include "srcs/site/unreaddocument.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QVariant>
#include <QVariantList>

class GoalPose;
class QJsonObject;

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
    // Back to the last locations document read (none before the first).
    Q_INVOKABLE void rejectChanges();
    // Sends nothing while the master's last document could not be read (unsentNotice()).
    Q_INVOKABLE void acceptChanges();
    // What Accept tells the operator while the fleet master's last locations document could
    // not be read, so that the goal poses here are not the master's; empty otherwise.
    Q_INVOKABLE QString unsentNotice() const;
    // The first goal pose, in id order, closer than 0.5 m to the point; invalid if none.
    Q_INVOKABLE QVariant findGoalPoseAt(double x, double y) const;

    // Takes a locations document ({"DATA": [{"id", "x", "y", "phi", "type"}, ...]}).
    void load(const QByteArray &data);
    // The fleet controller's word that the connection to the master was lost: the next
    // document is read in full even when its bytes are the last one's, and one that cannot be
    // read is told to the operator again.
    void connectionLost();
    // The smallest id of 1 or more that no goal pose uses.
    int nextFreeId() const;

signals:
    void countChanged(int count);
    void poseRemoved(int id);
    // The fleet master's locations document could not be read; `notice` says so in plain
    // text. Once in each connection.
    void documentUnread(const QString &notice);

private:
    void takeAndDelete(int id);
    // Merges the goal poses of a locations document into those held.
    void merge(const QJsonObject &document);

    QMap<int, GoalPose *> m_goalPoses;
    // The master's last document, read or not.
    QByteArray m_lastDocument;
    UnreadDocument m_unread{"goal poses"};
    bool m_readNextInFull = false;
};
