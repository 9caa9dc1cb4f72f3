// The four planes behind the A000 window.
//
// A CPU store at window offset a:
// - unchained (Memory Mode bit 3 clear): byte a of every plane whose Map Mask
//   bit is set gets the byte;
// - chain 4 (bit 3 set, as the BIOS leaves mode 13h): only plane a mod 4, at
//   byte a with its two low bits cleared, and only if that plane is enabled.
//   The CRT Controller's double-word addressing reads those bytes back.
#include "display/vga.h"
#include "platform/native/adapter.h"

namespace vga {

static bool chained() {
    return adapter.sequencer.registers[sequencer::memoryMode] & sequencer::memoryModeChain4;
}

// `count` unchained byte stores from `offset` up, one masked word each.
static void fillPlanes(uint16_t offset, uint8_t value, uint32_t count) {
    uint32_t mask = adapter.sequencer.planeMask;
    uint32_t bits = value * 0x01010101u & mask;
    uint32_t* word = adapter.memory.words + offset;
    for (uint32_t i = 0; i < count; ++i) word[i] = (word[i] & ~mask) | bits;
}

void videoStoreByte(uint16_t offset, uint8_t value) {
    if (chained()) {
        uint32_t planeBits = 0xFFu << (8 * (offset & 3));
        uint32_t mask = adapter.sequencer.planeMask & planeBits;
        uint32_t& word = adapter.memory.words[offset & 0xFFFC];
        word = (word & ~mask) | (value * 0x01010101u & mask);
    } else {
        fillPlanes(offset, value, 1);
    }
}

// The planes a byte store at `offset` reaches, bit p for plane p.
static uint8_t planesReached(uint16_t offset) {
    uint8_t mask = adapter.sequencer.registers[sequencer::mapMask] & 0x0F;
    return chained() ? mask & (1u << (offset & 3)) : mask;
}

// The log entry of a store of `bytes` bytes, out of the way of the stores
// themselves.
[[gnu::cold, gnu::noinline]] static void logStore(uint16_t offset, uint16_t value, int bytes) {
    uint8_t planes = planesReached(offset);
    if (bytes == 2) planes |= planesReached(static_cast<uint16_t>(offset + 1));
    logAccess(bytes == 2 ? Access::videoWord : Access::videoByte, offset, value, planes);
}

}  // namespace vga

using namespace vga;

void storeVideoByte(uint16_t offset, uint8_t value) {
    if (adapter.logging) logStore(offset, value, 1);
    watchStore(offset, 1);
    videoStoreByte(offset, value);
}

void storeVideoWord(uint16_t offset, uint16_t value) {
    // A 16-bit store is two byte stores, low byte first; the window wraps
    // at 64 KiB.
    if (adapter.logging) logStore(offset, value, 2);
    watchStore(offset, 2);
    videoStoreByte(offset, static_cast<uint8_t>(value));
    videoStoreByte(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void fillVideoBytes(uint16_t offset, uint8_t value, uint16_t count) {
    uint32_t n = count;
    if (n > 0x10000u - offset) n = 0x10000u - offset;
    if (adapter.logging || chained() || storesWatched()) {
        for (uint32_t i = 0; i < n; ++i) storeVideoByte(static_cast<uint16_t>(offset + i), value);
    } else {
        fillPlanes(offset, value, n);
    }
}

void fillVideoWords(uint16_t offset, uint16_t value, uint16_t count) {
    uint32_t n = count;
    if (n > (0x10000u - offset) / 2) n = (0x10000u - offset) / 2;
    if (adapter.logging || chained() || storesWatched() || (value >> 8) != (value & 0xFF)) {
        for (uint32_t i = 0; i < n; ++i) storeVideoWord(static_cast<uint16_t>(offset + 2 * i), value);
    } else {
        fillPlanes(offset, static_cast<uint8_t>(value), 2 * n);
    }
}
