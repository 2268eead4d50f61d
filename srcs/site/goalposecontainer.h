#pragma once

#include "srcs/base/documentlimits.h"
#include "srcs/base/slicedeletion.h"
#include "srcs/site/masterdocument.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QVector>

class GoalPose;
class QJsonObject;

// The fleet's goal poses as the fleet master last published them (its locations document),
// edited in place by the operator. Accepting sends the whole edited set as one replacement
// command and changes nothing here; rejecting reloads the last document. A new document is
// merged into the goal poses held, so they keep their scene items; those it leaves out are gone
// at once (GoalPose::leave()) and deleted on the turns after, a slice of a few milliseconds a
// turn, at most a document's worth waiting. The goal poses have no parent: the container owns
// them and deletes them, and they are in C++ ownership for the scene's script engine.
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
    // The same, for the code that draws them.
    const QMap<int, GoalPose *> &poseMap() const { return m_goalPoses; }
    Q_INVOKABLE void removeGoalPose(int id);
    Q_INVOKABLE void addNewGoalPose(double x, double y);
    // Back to the last locations document read (none before the first).
    Q_INVOKABLE void rejectChanges();
    // Sends the replacement command on its own, unless the master's last document could not be
    // read; whether it went. The path-network editor sends the site together (SiteEdit).
    bool acceptChanges();
    // "ReplacePositions Position <id> <x> <y> <phi> <type> ...": the whole set held.
    QString replaceCommand() const;
    // The goal poses held, as the fleet master gets them from replaceCommand().
    QString contentKey() const;
    // Whether the goal poses held are those of the last document read, as merge() compares them.
    bool holdsRead() const;
    // The same for the last locations document read.
    QString readKey() const;
    const MasterDocument &document() const { return m_document; }
    // The first goal pose, in id order, closer than 0.5 m to the point; invalid if none.
    Q_INVOKABLE QVariant findGoalPoseAt(double x, double y) const;

    // Takes a locations document ({"DATA": [{"id", "x", "y", "phi", "type"}, ...]}).
    void load(const QByteArray &data);
    // The fleet controller's word that the connection to the master was lost (MasterDocument).
    void connectionLost() { m_document.connectionLost(); }
    // The smallest id of 1 or more that no goal pose uses.
    int nextFreeId() const;

signals:
    void countChanged(int count);
    void poseRemoved(int id);
    // The operator deleted the goal pose (removeGoalPose()); a document leaving it out is not that.
    void poseDeleted(int id);
    // The fleet master's locations document could not be read; `notice` says so in plain
    // text. Once in each connection.
    void documentUnread(const QString &notice);

private:
    void takeAndDelete(int id);
    // The goal poses of a locations document, parentless.
    static QMap<int, GoalPose *> read(const QJsonObject &document);
    // Merges goal poses read from a document into those held; takes them.
    void merge(QMap<int, GoalPose *> incoming);

    // A goal pose of the last document read, by its values.
    struct ReadGoalPose
    {
        int id;
        double x;
        double y;
        double phi;
        int type;
    };

    QMap<int, GoalPose *> m_goalPoses;
    // The goal poses of the last document read (none before the first), in id order: rejecting
    // the changes of an editor that changed no goal pose compares them with those held, where
    // reading the document again would make and delete an object for each of thousands.
    QVector<ReadGoalPose> m_read;
    // The goal poses that documents left out, waiting for their deletion: beyond as many as one
    // document holds, the oldest are deleted at once, so that a master replacing its documents
    // faster than they are read cannot pile them up.
    SlicedDeletion m_gone{this, DocumentLimits::MaxGoalPoses};
    MasterDocument m_document{MasterDocument::GoalPoses};
};
