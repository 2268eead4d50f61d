#pragma once

#include "api2/ambrix4.h"
#include "srcs/base/fleetcomponent.h"
#include "srcs/base/logging.h"

#include <QObject>
#include <QString>

// The one door to the fleet master for everything the console sends it: fleet commands, the
// edited path network, the edited navigation map and the map commands. A send while the
// fleet-master connection is down would be lost without a word in the connection's own thread,
// and the scene would carry on as if it had gone; so it is refused here, before anything
// leaves, with a counted warning and sendRefused(), which the scene answers with a notice.
// A send let through can still fail: the connection ends before the connection's thread
// publishes it, or the fleet master's configuration does not let this console publish it (the
// master may send a new one at any time), or it fails otherwise. The connection reports that
// afterwards, and the gate tells the operator with sendFailed(), each as what it was.
class FleetSendGate : public QObject
{
    Q_OBJECT

public:
    // The process's gate; it lives as long as the process.
    static FleetSendGate *instance();

    // Lets `what` (with `detail`, for the log) through when it can be sent now: the fleet
    // component to send it with. Otherwise refuses it, logged and counted, and announced with
    // sendRefused(): nullptr, and nothing may be sent. Also nullptr, with a warning, when no
    // component is registered. Any thread.
    static zel::veldo::api2::Ambrix4 *admitOrRefuse(const QString &what, const QString &detail = QString());

    // Whether the fleet master's connection lets this console send `send` now, as the
    // configuration the master sent says (a topic the master keeps as its own, or does not
    // list, is not for the console). Asked of `fleet`, a component admitOrRefuse() gave.
    static bool takes(zel::veldo::api2::Ambrix4 *fleet, zel::veldo::api2::Ambrix4::Send send);
    // What the operator is told when `what` was not sent because the master does not take it
    // (plain text).
    static QString notTakenNotice(const QString &what);

    // A line the fleet-master connection reported from its own thread. When it is the failure
    // of one of the console's sends ("Error <publisher>: <reason>"), the send is counted, the
    // operator told what became of it (refused by the master's configuration, the connection
    // lost, or failed otherwise, with the reason), failedOn() emitted, and the result is true.
    // The line itself is the connection's to log.
    bool takeConnectionReport(const QString &line);
    // Something the operator asked to send did not go for a reason of the console's own (an
    // edited map that could not be encoded): counted, and `notice` (plain text) told.
    void tellFailure(const QString &notice);

    // How many sends were refused for want of the connection so far.
    quint64 refusals() const { return m_notConnected.count(); }
    // How many sends failed after they were let through.
    quint64 failures() const { return m_failures; }

signals:
    // Emitted in the refusing thread.
    void sendRefused();
    // GUI thread. `notice` is plain text for the operator; it may quote what was sent.
    void sendFailed(const QString &notice);
    // GUI thread: a send of this kind was let through and did not go, or may not have gone.
    void failedOn(zel::veldo::api2::Ambrix4::Send send);

private:
    FleetSendGate();

    RepeatedWarning m_notConnected;
    quint64 m_failures = 0;
};
