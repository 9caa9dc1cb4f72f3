// Helpers shared by the tests: a fresh adapter and views of its log.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <ostream>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "platform/native/adapter.h"

namespace vga {
// How a failing check shows an access: what the program asked.
inline void PrintTo(const Access& a, std::ostream* os) {
    *os << "{kind " << int(a.kind) << ", 0x" << std::hex << a.address << ", 0x" << a.value << std::dec << "}";
}
}  // namespace vga

// The program's entry, built with main renamed.
int octaMain();

namespace testing_support {

// A freshly powered adapter with the log switched on.
inline void freshAdapter(bool logging = true) {
    vga::reset();
    vga::adapter.logging = logging;
}

// Just the accesses of the given kinds, in order.
inline std::vector<vga::Access> accessesOf(std::initializer_list<vga::Access::Kind> kinds) {
    std::vector<vga::Access> out;
    for (const vga::Access& a : vga::adapter.log)
        for (vga::Access::Kind k : kinds)
            if (a.kind == k) out.push_back(a);
    return out;
}

inline vga::Access outWordTo(uint16_t port, uint16_t value) { return {vga::Access::portOutWord, port, value}; }
inline vga::Access outByteTo(uint16_t port, uint8_t value) { return {vga::Access::portOutByte, port, value}; }

// Two runs of entries equal, or where they first differ: a check of long
// vectors that says which entry is wrong rather than only that one is.
template <typename T>
testing::AssertionResult sameEntries(const std::vector<T>& got, const std::vector<T>& expected) {
    auto show = [](const T& v) {
        if constexpr (std::is_integral_v<T>) {
            return testing::Message() << "0x" << std::hex << uint64_t(v);
        } else {
            return testing::Message() << testing::PrintToString(v);
        }
    };
    const size_t both = std::min(got.size(), expected.size());
    for (size_t i = 0; i < both; ++i)
        if (!(got[i] == expected[i]))
            return testing::AssertionFailure() << "entry " << i << " is " << show(got[i]) << ", expected "
                                               << show(expected[i]);
    if (got.size() != expected.size())
        return testing::AssertionFailure() << got.size() << " entries, expected " << expected.size();
    return testing::AssertionSuccess();
}

// The colour index of pixel (x, y) of the page at `page`.
inline uint8_t pixel(uint16_t page, int x, int y) {
    return vga::planeByte(x % 4, static_cast<uint16_t>(page + 80 * y + x / 4));
}

}  // namespace testing_support
