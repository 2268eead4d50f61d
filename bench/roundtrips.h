#pragma once

#include <functional>

class QString;

namespace zel {
namespace bench {

// Times count round trips after a warm-up of count / 10; each call returns false on failure.
// The line to report, "DONE <median ns> <99th percentile ns>", or an empty one on failure.
QString timeRoundTrips(int count, const std::function<bool()> &roundTrip);

} // namespace bench
} // namespace zel
