#pragma once

// The main function of a test program whose test object, or what it holds, runs threads that
// log (a bus server or client, a robot-API connection, a simulated fleet, the console). Qt
// Test's own main stops logging before the test object goes, and the framework's message
// handler is not safe against a message from another thread once it stops: such a message
// crashed in the framework's output, hung its thread on a freed stream, or came after the
// totals. Here the test object goes after its test functions and before the framework stops
// logging.

#include <QtTest>

#include <memory>

namespace zel {
namespace test {

// QTest::qExec in its three steps, the test object destroyed (and what it left to deferred
// deletion deleted) between the test functions and the framework's cleanup. The number of
// failures, as qExec gives it.
int runThenDestroy(std::unique_ptr<QObject> testObject, int argc, char **argv);

} // namespace test
} // namespace zel

// QTEST_GUILESS_MAIN with the test object destroyed before the framework stops logging.
#define ZEL_TEST_GUILESS_MAIN(TestObject)                                                        \
    int main(int argc, char *argv[])                                                             \
    {                                                                                            \
        QCoreApplication app(argc, argv);                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                               \
        return zel::test::runThenDestroy(std::make_unique<TestObject>(), argc, argv);            \
    }
