#include "tests/common/testmain.h"

namespace zel {
namespace test {

int runThenDestroy(std::unique_ptr<QObject> testObject, int argc, char **argv)
{
    QTest::qInit(testObject.get(), argc, argv);
    const int failures = QTest::qRun();
    testObject.reset();
    // Objects whose owners went above and that wait for deferred deletion may hold threads too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qCleanup();
    return failures;
}

} // namespace test
} // namespace zel
