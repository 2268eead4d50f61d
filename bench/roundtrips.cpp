#include "bench/roundtrips.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <vector>

namespace zel {
namespace bench {

QString timeRoundTrips(int count, const std::function<bool()> &roundTrip)
{
    for (int i = 0; i < count / 10; ++i) {
        if (!roundTrip())
            return QString();
    }
    std::vector<qint64> nanos;
    nanos.reserve(size_t(count));
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        clock.start();
        if (!roundTrip())
            return QString();
        nanos.push_back(clock.nsecsElapsed());
    }
    if (nanos.empty())
        return QString();
    std::sort(nanos.begin(), nanos.end());
    return QStringLiteral("DONE %1 %2").arg(nanos[nanos.size() / 2]).arg(nanos[std::min(nanos.size() - 1, nanos.size() * 99 / 100)]);
}

} // namespace bench
} // namespace zel
