#pragma once

// How long the tests wait. A wait that ends in failure when it expires waits
// patience(ms): ms on a quiet machine, times the suite's time scale, so that a loaded or
// sanitizer-slowed machine only makes the suite slower, never red. A wait whose expiry is the
// expected outcome ("nothing arrives") stays short and is not scaled.
//
// It also scales Qt Test's own five-second default of the QTRY_* macros, for every file that
// includes it (before or after <QtTest>: it includes <QtTest> itself first).

#include <QtTest>

namespace zel {
namespace test {

// ZEL_TEST_TIMESCALE from the environment (tools/test.sh exports it), 1 when unset or not a
// number of at least 1.
double timeScale();

// ms times the time scale.
int patience(int ms);

// Qt Test's default wait (QSignalSpy::wait(), the QTRY_* macros), times the time scale.
inline int patience() { return patience(5000); }

} // namespace test
} // namespace zel

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), zel::test::patience())
#define QTRY_VERIFY2(expr, messageExpression) \
    QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), zel::test::patience())
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), expected, zel::test::patience())
