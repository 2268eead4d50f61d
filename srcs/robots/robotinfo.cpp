#include "srcs/robots/robotinfo.h"

#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/logging.h"
#include "srcs/robots/robot.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace {

// A whole JSON number within the range of int; 0 for anything else.
int wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (number != std::trunc(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return 0;
    return int(number);
}

QString lowerText(const QJsonObject &object, const QString &key)
{
    return JsonReader::toString(object.value(key)).toLower();
}

} // namespace

int RobotInfo::stateFromWords(const QString &state, const QString &subState)
{
    if (state == QLatin1String("idle"))
        return Robot::SmartRobotState_Idle;
    if (state == QLatin1String("busy")) {
        // A busy robot is reported only with its kind of navigation; without one it counts as
        // starting up.
        if (subState == QLatin1String("path-nav"))
            return Robot::SmartRobotState_Busy | Robot::SmartRobotState_PathNavigation;
        if (subState == QLatin1String("free-nav"))
            return Robot::SmartRobotState_Busy | Robot::SmartRobotState_FreeNavigation;
        return Robot::SmartRobotState_Init;
    }
    if (state == QLatin1String("error"))
        return Robot::SmartRobotState_Error;
    if (state == QLatin1String("docking"))
        return Robot::SmartRobotState_Docking;
    if (state == QLatin1String("undocking"))
        return Robot::SmartRobotState_Undocking;
    if (state == QLatin1String("outofservice"))
        return Robot::SmartRobotState_OutOfService;
    return Robot::SmartRobotState_Init;
}

JsonReader::Result RobotInfo::readTable(const QByteArray &json, const QString &masterAddress,
                                        QMap<int, RobotInfo> *table)
{
    const JsonReader::Result document = JsonReader::parse(json, DocumentLimits::RobotTable);
    if (!document.isValid())
        return document;
    QMap<int, RobotInfo> read;
    const QJsonArray lines = document.object().value(QLatin1String("DATA")).toArray();
    for (const QJsonValue &line : lines) {
        const QJsonObject entry = line.toObject();
        RobotInfo info;
        info.id = wholeNumber(entry.value(QLatin1String("id")));
        const QString state = lowerText(entry, QStringLiteral("state"));
        const QString subState = lowerText(entry, QStringLiteral("sub-state"));
        const QString fleetType = lowerText(entry, QStringLiteral("fleet-type"));
        const QString timeliness = lowerText(entry, QStringLiteral("timeliness"));
        info.address = JsonReader::toString(entry.value(QLatin1String("ipaddress")));
        if (info.id == 1 && info.address == QLatin1String("127.0.0.1") && !masterAddress.isEmpty())
            info.address = masterAddress;
        info.state = stateFromWords(state, subState);
        info.fleetType = fleetType == QLatin1String("master") ? Robot::SmartFleetType_Master
                                                               : Robot::SmartFleetType_Slave;
        info.timeliness = timeliness == QLatin1String("intime")    ? Robot::SmartRobotTimeliness_Intime
                          : timeliness == QLatin1String("delayed") ? Robot::SmartRobotTimeliness_Delayed
                                                                   : Robot::SmartRobotTimeliness_Neutral;
        // One pass: a peer's address text must not be read as a placeholder.
        qCDebug(lcFleet).noquote() << QStringLiteral("id : %1\nstate : %2\ntype : %3\naddress : %4")
                                          .arg(QString::number(info.id),
                                               smartRobotStateToString(Robot::SmartRobotState(info.state)),
                                               info.fleetType == Robot::SmartFleetType_Master ? QStringLiteral("Master")
                                                                                               : QString(),
                                               logExcerpt(info.address.toUtf8()));
        read.insert(info.id, info);
    }
    *table = read;
    return document;
}
