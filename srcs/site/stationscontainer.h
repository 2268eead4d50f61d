#pragma once

#include "srcs/site/unreaddocument.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QVariant>
#include <QVariantList>

class QJsonObject;
class Station;

// The site's stations as the fleet master last published them (its stations document), edited
// in place by the operator. Stations are shown only once the station-type catalogue is known:
// a document that comes first waits and is loaded when the catalogue arrives. Accepting sends
// the whole edited set as one replacement command and changes nothing here, but nothing while a
// document waits, since the set here is then not the master's; rejecting reloads the last
// document.
class StationsContainer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Follows the removal of goal poses of the process's GoalPoseContainer.
    explicit StationsContainer(QObject *parent = nullptr);
    ~StationsContainer() override;

    // The process's instance: the one made last and not yet destroyed.
    static StationsContainer *instance();

    int count() const { return m_stations.size(); }

    Q_INVOKABLE Station *findStation(int id) const;
    // Every station as a Station*, in ascending id order.
    Q_INVOKABLE QVariantList stations() const;
    Q_INVOKABLE void removeStation(int id);
    Q_INVOKABLE void addNewStation(double x, double y);
    // Back to the last stations document read (none before the first); while a newer one waits
    // for the station types, the stations held stay until it can be read.
    Q_INVOKABLE void rejectChanges();
    // Sends nothing while unsentNotice(), waitingNotice() or refusalReason() is not empty.
    Q_INVOKABLE void acceptChanges();
    // Why acceptChanges() would send nothing, for the operator: the first station, in id
    // order, whose type the fleet master could not read. Empty when the stations can be sent,
    // and while they wait for the catalogue (waitingNotice()), which no station type can mend.
    Q_INVOKABLE QString refusalReason() const;
    // What the operator is told while the fleet master's stations document waits for the
    // station-type catalogue: acceptChanges() then sends no stations, since the set shown is
    // not the master's and replacing the master's with it would delete them. Empty otherwise.
    Q_INVOKABLE QString waitingNotice() const;
    // What Accept tells the operator while the fleet master's last stations document could
    // not be read, so that the stations here are not the master's; empty otherwise.
    Q_INVOKABLE QString unsentNotice() const;
    // The first station, in id order, closer than 0.5 m to the point; invalid if none.
    Q_INVOKABLE QVariant findStationAt(double x, double y) const;

    // Takes a stations document ({"DATA": [{"id", "x", "y", "phi", "stationType",
    // "approachLocation"}, ...]}); the same bytes as the last ones are ignored unless forced.
    void load(const QByteArray &data, bool force = false);
    // The fleet controller's word that the connection to the master was lost: the next
    // document is read in full even when its bytes are the last one's, and one that cannot be
    // read is told to the operator again.
    void connectionLost();
    // Takes ownership; a station with the same id is replaced.
    void addStation_i(Station *station);
    // True while a document waits for the station-type catalogue.
    bool isWaiting() const { return m_waiting; }

signals:
    void countChanged(int count);
    // The fleet master's stations document could not be read; `notice` says so in plain
    // text. Once in each connection.
    void documentUnread(const QString &notice);

public slots:
    void stationTypesReceived();

private slots:
    void on_poseRemoved(int id);

private:
    // The first station, in id order, whose type cannot go into the command; nullptr if none.
    const Station *unsendableStation() const;
    // Merges the stations of a stations document into those held.
    void merge(const QJsonObject &document);

    QMap<int, Station *> m_stations;
    // The master's last document, read or not.
    QByteArray m_lastDocument;
    UnreadDocument m_unread{"stations"};
    bool m_waiting = false;
    bool m_readNextInFull = false;
};
