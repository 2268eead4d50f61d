#pragma once

#include "srcs/base/jsonreader.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/site/mastercopy.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

class QJsonObject;
class SiteAccept;
class Station;

// The site's stations as the fleet master last published them (its stations document), edited
// in place by the operator. Stations are shown only once the station-type catalogue is known:
// a document that comes first waits and is loaded when the catalogue arrives. Accepting sends
// the whole edited set as one replacement command and changes nothing here, but nothing while a
// document waits, since the set here is then not the master's; rejecting reloads the last
// document.
//
// A document that waited when the path-network editor opened is what its edit stands on: when
// the catalogue comes it is shown in the open edit (MasterDocument::Taken::ShowInEdit), and the
// stations the operator added meanwhile stay, each under its id unless the master's stations
// hold it, then under the smallest id free; a master's station whose approach goal pose the
// operator deleted meanwhile loses its approach, as it would have had it been shown. The
// stations shown while it waited that the operator moved, changed or removed stay so where the
// document holds them as they were shown; where it holds another station, or none, in place of
// one the operator changed, the edit ends with a notice, since one of the two changes would be
// lost. A later document is held against it as any document during an edit.
class StationsContainer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Follows the operator's deletions of goal poses in the process's GoalPoseContainer.
    explicit StationsContainer(QObject *parent = nullptr);
    ~StationsContainer() override;

    // The process's instance: the one made last and not yet destroyed.
    static StationsContainer *instance();

    int count() const { return m_stations.size(); }

    Q_INVOKABLE Station *findStation(int id) const;
    const QMap<int, Station *> &stationMap() const { return m_stations; }
    // Every station as a Station*, in ascending id order.
    Q_INVOKABLE QVariantList stations() const;
    Q_INVOKABLE void removeStation(int id);
    Q_INVOKABLE void addNewStation(double x, double y);
    // Back to the last stations document read (none before the first), also while a newer one
    // waits for the station types.
    Q_INVOKABLE void rejectChanges();
    // The stations' part of an Accept of the site: the replacement command, unless the master's
    // last document could not be read or waits for the station types (then the edit is
    // discarded, and the types asked for again), or refusalReason() is not empty (the edit stays
    // for the operator to mend).
    void acceptChanges(SiteAccept &accept);
    // That part sent on its own; whether it went. The path-network editor sends the site
    // together (SiteEdit).
    bool acceptChanges();
    // Why acceptChanges() would send nothing, for the operator: the first station, in id
    // order, whose type the fleet master could not read. Empty when the stations can be sent,
    // and while they are not the master's (unread, or waiting for the catalogue: waitingNotices()),
    // which no station type can mend.
    Q_INVOKABLE QString refusalReason() const;
    // "ReplaceStations Station <id> <x> <y> <phi> <type> <approach> ...": the whole set held.
    QString replaceCommand() const;
    // The content key of the stations held, as the fleet master gets them from replaceCommand()
    // (MasterDocument).
    QString contentKey() const;
    // The fleet master's stations document as the console holds it.
    MasterDocument &document() { return m_document; }
    const MasterDocument &document() const { return m_document; }
    // What an Accept now tells the operator of the fleet master's stations document waiting for
    // the station-type catalogue (acceptChanges() then sends nothing, since replacing the
    // master's stations with those shown would delete them), one notice each: what the map shows
    // of the stations once the edit is gone (typesMissingNotice()), and what the console does
    // about it: asks for the types again, or still awaits the answer to a request on its way.
    // Empty while none waits.
    QStringList waitingNotices() const;
    // That the types have not come, and what the map shows of the master's stations for it: none
    // of them, or the stations of a document before the one that waits (what was read last, which
    // is what an edit's discarding returns to).
    QString typesMissingNotice() const;
    // While a document waits: asks the fleet master for the station types again (unless a
    // request is on its way); waitingNotices() says which.
    MasterRestClient::Ask askForTypes();
    // The first station, in id order, closer than 0.5 m to the point; invalid if none.
    Q_INVOKABLE QVariant findStationAt(double x, double y) const;

    struct ReadStation;
    using Reading = JsonReader::Reading<Keyed<QVector<ReadStation>>>;
    // Reads a stations document ({"DATA": [{"id", "x", "y", "phi", "stationType",
    // "approachLocation"}, ...]}) for load(). Any thread: a site's stations are parsed away
    // from the GUI thread.
    static Reading readDocument(const QByteArray &data);
    // Takes a stations document; the same bytes as the last ones are ignored unless forced.
    // With what readDocument() gave for it; without, it is read here, if it is to be read at all.
    void load(const QByteArray &data, bool force = false, const Reading *reading = nullptr);
    // The fleet controller's word that the connection to the master was lost (MasterDocument).
    QStringList connectionLost() { return m_document.connectionLost(); }
    // Takes ownership; a station with the same id is replaced.
    void addStation_i(Station *station);
    // True while a document waits for the station-type catalogue.
    bool isWaiting() const { return m_document.isWaiting(); }

signals:
    void countChanged(int count);
    // The fleet master's stations document could not be read; `notice` says so in plain
    // text. Once in each connection.
    void documentUnread(const QString &notice);
    // The fleet master's stations document waits for station types that are not on their way
    // (a request for them failed, or none lists any); `notice` says so in plain text. Once
    // each time it comes to that, not for every document that waits.
    void typesMissing(const QString &notice);

public slots:
    void stationTypesReceived();
    // A request for the catalogue ended without one (MasterRestClient::stationTypesFailed()).
    void stationTypesFailed();

private slots:
    void on_poseDeleted(int id);

public:
    // A station as a stations document gives it.
    struct ReadStation
    {
        int id;
        double x;
        double y;
        double phi;
        QString stationType;
        int dockingPoseId;
    };

private:
    // Reads a document that came (load()), unless it waits for the types.
    void readArrived(const QByteArray &data, const Reading *reading);
    // Reads the document that waited for the types, now that they came (MasterDocument::
    // readsWaiting(): it counts as come in this connection only if it came in it).
    void readWaiting(const QByteArray &data);
    // What is told of the request for the types after an ask that did `ask`; empty for none.
    static QString requestNotice(MasterRestClient::Ask ask);
    // Tells the operator (typesMissing()) that the document waits for types not on their way.
    void tellTypesMissing();
    // The first station, in id order, whose type cannot go into the command; nullptr if none.
    const Station *unsendableStation() const;
    // The stations of a stations document, in id order (a later entry of an id replaces an
    // earlier one).
    static QVector<ReadStation> read(const QJsonObject &document);
    static QString keyOf(const QVector<ReadStation> &stations);
    // Makes the stations held those given, keeping the objects of the ids that stay.
    void merge(const QVector<ReadStation> &stations, bool tell = true);
    // Shows the document the open edit stands on, read once its types came, beside what the
    // operator did while it waited (the class comment).
    void showUnderEdit(const QVector<ReadStation> &stations);
    // The document's stations with the operator's changes to those shown while it waited laid
    // over them; false where the document holds a station the operator changed otherwise than
    // it was shown and than the operator left it.
    bool withWaitingEdits(QVector<ReadStation> &stations) const;
    // Whether the operator's deletion of a goal pose meanwhile clears the approach of the
    // document's station `s`, not otherwise changed by the operator.
    bool approachDeleted(const ReadStation &s, const QMap<int, ReadStation> &now) const;
    // The stations held now but those the operator added while a document waited, as read.
    QMap<int, ReadStation> shownStations() const;
    // What the operator did while a document waited (addNewStation(), on_poseDeleted(), and the
    // stations shown then), forgotten when the edit is discarded or the document is read.
    void forgetWaitingEdits();

    QMap<int, Station *> m_stations;
    MasterCopy<QVector<ReadStation>> m_document;
    // What the operator did while a document waited for the types: laid over it in the open
    // edit once it is read (showUnderEdit()), or forgotten.
    struct WhileWaiting
    {
        // The stations the operator added.
        QList<QPointer<Station>> added;
        // The stations shown whose approach the operator's deletion of its goal pose cleared,
        // with the goal pose each named then: ids are handed out again, so a later approach
        // to the same id is the operator's, not the deletion's.
        QMap<int, int> clearedApproaches;
        // The goal poses the operator deleted, for the approaches of the document that the
        // operator never saw: the document names the master's goal poses.
        QSet<int> deletedGoalPoses;
        // The stations shown when the document began to wait (or since a Cancel while it
        // waited), as they were: what differs from them then is the operator's.
        QMap<int, ReadStation> shown;
    };
    WhileWaiting m_whileWaiting;
};

