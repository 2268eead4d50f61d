// Linked into every Qt Test executable as an object of its own, so that it runs without being
// called.
//
// Qt Test aborts the whole process when one test function runs longer than
// QTEST_FUNCTION_TIMEOUT (ms; five minutes when unset). The tests' own waits grow with
// ZEL_TEST_TIMESCALE, and a function that makes several of them on a slow machine could
// outlast a fixed five minutes, so the watchdog grows with them: unless the variable is set
// already, it is set here, before main() and so before Qt Test reads it, for CTest's runs and
// for a test run by hand alike.

#include "tests/common/testtiming.h"

#include <QByteArray>

namespace {

constexpr int kQtTestDefaultMs = 5 * 60 * 1000;

bool scaleFunctionTimeout()
{
    if (qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        return false;
    return qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(zel::test::patience(kQtTestDefaultMs)));
}

const bool scaled = scaleFunctionTimeout();

} // namespace
