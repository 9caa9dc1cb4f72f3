// Helpers shared by the tests: a fresh adapter and views of its log.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/native/adapter.h"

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

// The colour index of pixel (x, y) of the page at `page`.
inline uint8_t pixel(uint16_t page, int x, int y) {
    return vga::planeByte(x % 4, static_cast<uint16_t>(page + 80 * y + x / 4));
}

}  // namespace testing_support
