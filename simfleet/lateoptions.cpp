#include "simfleet/lateoptions.h"

#include "simfleet/addressoptions.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace zel {
namespace simfleet {

namespace {

struct Kind
{
    LateKind kind;
    const char *name;
    const char *what; // in the option's description
    bool site;        // one of the site's kinds, which --site-delay sets
};

// In the order of LateKind.
const Kind kKinds[] = {
    {LateKind::GoalPoses, "goal-poses", "goal poses", true},
    {LateKind::Stations, "stations", "stations", true},
    {LateKind::PathNetwork, "path-network", "path network", true},
    {LateKind::LocalisationMap, "localisation-map", "localisation map", false},
    {LateKind::NavigationMap, "navigation-map", "navigation map", false},
};

} // namespace

bool readLateKind(const QString &name, LateKind *kind)
{
    for (const Kind &k : kKinds) {
        if (name == QLatin1String(k.name)) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

QString lateKindName(LateKind kind)
{
    return QLatin1String(kKinds[int(kind)].name);
}

LateOptions::LateOptions()
    : site(QStringLiteral("site-delay"),
           QStringLiteral("Send each new connection the goal poses, stations and path network MS milliseconds late, "
                          "as they are then (default 0)."),
           QStringLiteral("MS"))
{
    for (const Kind &k : kKinds) {
        kinds << QCommandLineOption(QLatin1String(k.name) + QStringLiteral("-delay"),
                                    QStringLiteral("Send each new connection the %1 MS milliseconds late (default: %2).")
                                        .arg(QLatin1String(k.what),
                                             k.site ? QStringLiteral("as --site-delay") : QStringLiteral("0")),
                                    QStringLiteral("MS"));
    }
}

QList<QCommandLineOption> LateOptions::options() const
{
    return QList<QCommandLineOption>{site} + kinds;
}

bool LateOptions::take(const QCommandLineParser &parser, SimFleet::Options &options, QTextStream &err) const
{
    const QList<QCommandLineOption> all = this->options();
    for (int i = 0; i < all.size(); ++i) {
        if (!parser.isSet(all[i]))
            continue;
        int ms = 0;
        if (!readMilliseconds(parser.value(all[i]), &ms)) {
            err << "--" << all[i].names().first() << " takes a number of milliseconds\n";
            return false;
        }
        if (i == 0)
            options.siteDelayMs = ms;
        else
            options.lateMs.insert(kKinds[i - 1].kind, ms);
    }
    return true;
}

} // namespace simfleet
} // namespace zel
