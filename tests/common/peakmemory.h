#pragma once

#include <QtGlobal>

namespace zel {
namespace test {

// The process's peak resident size, from /proc/self/status, for tests that check that memory
// stays bounded. Linking this also keeps the address sanitizer's quarantine of freed blocks
// small, so that freed memory comes back and a peak means what it says.

// Starts a new peak at the current resident size; false where the kernel does not allow it,
// and under the thread checker.
bool resetPeakMemory();
// The peak resident size in bytes since the last reset; -1 when unknown.
qint64 peakMemory();
// The resident size in bytes now; -1 when unknown.
qint64 residentMemory();

} // namespace test
} // namespace zel
