#pragma once

// Runs a robot-API connection's event processing until a condition holds, as the console's
// timers do; the tests' one way to wait for documents.

#include "api2/com.h"
#include "tests/common/testtiming.h"

#include <QDeadlineTimer>
#include <QTest>

#include <functional>

namespace zel {
namespace simfleet {
namespace test {

// Generous: the suite runs in parallel under the sanitizers.
const int kWait = zel::test::patience(30000);

inline bool processUntil(zel::veldo::api2::Com &com, const std::function<bool()> &condition, int timeoutMs = kWait)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        com.processEvents();
        if (condition())
            return true;
        QTest::qWait(20);
    }
    return false;
}

} // namespace test
} // namespace simfleet
} // namespace zel
