#pragma once

#include "simfleet/simfleet.h"

#include <QCommandLineOption>
#include <QList>

class QCommandLineParser;
class QTextStream;

namespace zel {
namespace simfleet {

// A late kind by the name the simulated fleet's programs give it on their command line and in
// their commands: "goal-poses", "stations", "path-network", "localisation-map" or
// "navigation-map". False for any other name.
bool readLateKind(const QString &name, LateKind *kind);
QString lateKindName(LateKind kind);

// The late site of a program that serves as the fleet master: --site-delay MS for the goal
// poses, stations and path network together, and --<kind>-delay MS (--stations-delay,
// --navigation-map-delay, ...) for one kind, which holds for that kind whatever the order.
struct LateOptions
{
    LateOptions();

    // The options to add to the parser.
    QList<QCommandLineOption> options() const;
    // Those given into `options`; false, with the reason on `err`, for a value not taken.
    bool take(const QCommandLineParser &parser, SimFleet::Options &options, QTextStream &err) const;

private:
    QCommandLineOption site;
    // One a kind, in the order of LateKind.
    QList<QCommandLineOption> kinds;
};

} // namespace simfleet
} // namespace zel
