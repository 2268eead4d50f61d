#pragma once

#include <cstddef>

namespace zel {
namespace rpc {

// Assumed size of a cache line on the machines the bus runs on.
constexpr std::size_t kCacheLineBytes = 64;

// A T alone on its cache lines. A lock that one thread takes for every value must not share
// a line with fields that another thread reads for every value: each would take the line
// away from the other, and on a virtual machine that costs more than the rest of the hand-off.
template <typename T>
struct alignas(kCacheLineBytes) Padded : T
{
    using T::T;
};

} // namespace rpc
} // namespace zel
