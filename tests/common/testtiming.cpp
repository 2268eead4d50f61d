#include "tests/common/testtiming.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace zel {
namespace test {

double timeScale()
{
    static const double scale = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("ZEL_TEST_TIMESCALE").toDouble(&ok);
        return ok && std::isfinite(value) && value >= 1.0 ? value : 1.0;
    }();
    return scale;
}

int patience(int ms)
{
    const double scaled = std::ceil(ms * timeScale());
    return scaled >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(scaled);
}

} // namespace test
} // namespace zel
