#pragma once

#include <QString>
#include <QStringList>

namespace zel {
namespace veldo {
namespace api2 {
class Ambrix4;
}
} // namespace veldo
} // namespace zel

// A fleet text command: a pattern whose placeholders %1, %2, ... take the arguments in one
// pass, so a text argument that itself holds "%2" stays as it is. Integers are written in
// decimal, reals by formatReal().
//
//   FleetCommand(QStringLiteral("SetRobotPose %1 %2 %3 %4")).arg(3).arg(1.5).arg(-2.25).arg(90.0).send();
class FleetCommand
{
public:
    explicit FleetCommand(const QString &pattern);

    FleetCommand &arg(int value);
    FleetCommand &arg(double value);
    FleetCommand &arg(const QString &value);

    QString text() const;
    bool send() const { return send(text()); }

    // Hands the text to the process's fleet component as UTF-8, which the robot API reads it
    // as. No answer comes back; false, with nothing sent, when the text cannot travel or the
    // fleet-master connection is not up (FleetSendGate).
    static bool send(const QString &text);
    // Whether the text may go as one command; a warning when not.
    static bool canTravel(const QString &text);
    // Hands a text that can travel to a component the send gate gave.
    static void send(zel::veldo::api2::Ambrix4 *component, const QString &text);

private:
    QString m_pattern;
    QStringList m_args;
};
