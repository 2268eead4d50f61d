#include "bench/roles.h"

#include "bench/arrivaltally.h"
#include "bench/childcontrol.h"
#include "bench/publishwindow.h"
#include "bench/roleoptions.h"
#include "bench/roundtrips.h"

#include <QCoreApplication>

namespace zel {
namespace bench {

int runPublisher(const RoleOptions &options, ChildControl &control, const std::function<void()> &publishOne)
{
    PublishWindow window(options.count, options.window, options.intervalMs, publishOne);
    const quint16 ackPort = window.listen();
    if (ackPort == 0)
        ChildControl::fail(QStringLiteral("no acknowledgement port"));
    QObject::connect(&control, &ChildControl::go, &window, &PublishWindow::start);
    QObject::connect(&window, &PublishWindow::finished, [](qint64 ns) { ChildControl::say(QStringLiteral("DONE %1").arg(ns)); });
    ChildControl::say(QStringLiteral("READY %1").arg(ackPort));
    return QCoreApplication::exec();
}

int runSubscriber(const RoleOptions &options, ArrivalTally &tally)
{
    if (!tally.connectLink(options.ackPort))
        ChildControl::fail(QStringLiteral("no acknowledgement link"));
    QObject::connect(&tally, &ArrivalTally::finished, [](qint64 ns) { ChildControl::say(QStringLiteral("DONE %1").arg(ns)); });
    ChildControl::say(QStringLiteral("READY"));
    return QCoreApplication::exec();
}

int runCaller(const RoleOptions &options, ChildControl &control, const std::function<bool()> &roundTrip)
{
    QObject::connect(&control, &ChildControl::go, [&] {
        const QString line = timeRoundTrips(int(options.count), roundTrip);
        if (line.isEmpty())
            ChildControl::fail(QStringLiteral("a call failed"));
        ChildControl::say(line);
    });
    ChildControl::say(QStringLiteral("READY"));
    return QCoreApplication::exec();
}

} // namespace bench
} // namespace zel
