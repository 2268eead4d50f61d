#pragma once

#include "srcs/base/jsonreader.h"

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>

// One line of the fleet's robot table, as the fleet master reports it.
struct RobotInfo
{
    int id = 0;
    int state = 0;      // Robot::SmartRobotState bits
    int timeliness = 0; // Robot::SmartRobotTimeliness
    int fleetType = 0;  // Robot::SmartFleetType
    QString address;

    bool operator==(const RobotInfo &other) const
    {
        return id == other.id && state == other.state && timeliness == other.timeliness
               && fleetType == other.fleetType && address == other.address;
    }

    // The state bits for the table's words, already lower-cased.
    static int stateFromWords(const QString &state, const QString &subState);

    // Reads a robot-table document ({"DATA": [{"id", "state", "sub-state", "fleet-type",
    // "timeliness", "ipaddress"}, ...]}) into `table`, by id; a later line with the same id
    // replaces an earlier one. Robot 1 reporting "127.0.0.1" runs on the fleet master and is
    // reached at `masterAddress` (when that is not empty). What became of the document: when
    // it was refused, `table` is left alone.
    static JsonReader::Result readTable(const QByteArray &json, const QString &masterAddress,
                                        QMap<int, RobotInfo> *table);
};

Q_DECLARE_METATYPE(RobotInfo)
