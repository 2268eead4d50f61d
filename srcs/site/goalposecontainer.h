#pragma once

#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/slicedeletion.h"
#include "srcs/site/mastercopy.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVector>

class GoalPose;
class QJsonObject;
class SiteAccept;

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
    // The goal poses' part of an Accept of the site: the replacement command, unless the
    // master's last document could not be read (then the edit is discarded).
    void acceptChanges(SiteAccept &accept);
    // That part sent on its own; whether it went. The path-network editor sends the site
    // together (SiteEdit).
    bool acceptChanges();
    // "ReplacePositions Position <id> <x> <y> <phi> <type> ...": the whole set held.
    QString replaceCommand() const;
    // The content key of the goal poses held, as the fleet master gets them from
    // replaceCommand() (MasterDocument).
    QString contentKey() const;
    // The fleet master's locations document as the console holds it.
    MasterDocument &document() { return m_document; }
    const MasterDocument &document() const { return m_document; }
    // The first goal pose, in id order, closer than 0.5 m to the point; invalid if none.
    Q_INVOKABLE QVariant findGoalPoseAt(double x, double y) const;

    struct ReadGoalPose;
    using Reading = JsonReader::Reading<Keyed<QVector<ReadGoalPose>>>;
    // Reads a locations document ({"DATA": [{"id", "x", "y", "phi", "type"}, ...]}) for
    // load(). Any thread: a site's thousands of goal poses are parsed away from the GUI thread.
    static Reading readDocument(const QByteArray &data);
    // Takes a locations document, with what readDocument() gave for it; without, it is read
    // here, if it is to be read at all.
    void load(const QByteArray &data, const Reading *reading = nullptr);
    // The fleet controller's word that the connection to the master was lost (MasterDocument).
    QStringList connectionLost() { return m_document.connectionLost(); }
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

public:
    // A goal pose as a locations document gives it.
    struct ReadGoalPose
    {
        int id;
        double x;
        double y;
        double phi;
        int type; // a GoalPose::GoalPoseType
    };

private:
    void takeAndDelete(int id);
    // The goal poses of a locations document, in id order (a later entry of an id replaces an
    // earlier one).
    static QVector<ReadGoalPose> read(const QJsonObject &document);
    static QString keyOf(const QVector<ReadGoalPose> &goalPoses);
    // Each goal pose held as "<id> <x> <y> <phi> <type>", numbers as commands write them: the
    // lines of its content key, and of its replacement command.
    QStringList heldLines() const;
    static QString commandOf(const QStringList &lines);
    // Makes the goal poses held those given, keeping the objects of the ids that stay.
    void merge(const QVector<ReadGoalPose> &goalPoses);

    QMap<int, GoalPose *> m_goalPoses;
    // The goal poses that documents left out, waiting for their deletion: beyond as many as one
    // document holds, the oldest are deleted at once, so that a master replacing its documents
    // faster than they are read cannot pile them up.
    SlicedDeletion m_gone{this, DocumentLimits::MaxGoalPoses};
    MasterCopy<QVector<ReadGoalPose>> m_document;
};
