#pragma once

#include "rpc/errorcode.h"

#include <QtTest>

namespace zel {
namespace rpc {
namespace test {

// The states a shared-memory segment can be found in by a reader, with the code each gives;
// both ends of the bus read segments, so both suites use the same table.
inline void addSegmentStateRows()
{
    QTest::addColumn<qint32>("storedLength"); // -2: the value's own length
    QTest::addColumn<bool>("emptyKey");
    QTest::addColumn<int>("code");

    QTest::newRow("valid") << qint32(-2) << false << int(NoError);
    QTest::newRow("length 0") << qint32(0) << false << int(NullLocalSharedMemData);
    QTest::newRow("negative length") << qint32(-1) << false << int(NullLocalSharedMemData);
    QTest::newRow("length beyond the segment") << qint32(4093) << false << int(WrongDataFormat);
    QTest::newRow("record without a key") << qint32(-2) << true << int(WrongDataFormat);
}

} // namespace test
} // namespace rpc
} // namespace zel
