// DAC, ports 0x3C8 (write index) and 0x3C9 (data).
//
// Writing the index starts an entry; three data writes follow, red, green
// and blue, 6 bits each (the upper two bits are ignored, as on a VGA). After
// the blue write the index moves on to the next entry by itself.
#include "platform/native/adapter.h"

namespace vga {

void dacWriteIndex(uint8_t value) {
    adapter.dac.writeIndex = value;
    adapter.dac.component = 0;
}

void dacWriteData(uint8_t value) {
    Dac& d = adapter.dac;
    d.entries[d.writeIndex][d.component] = value & 0x3F;
    if (++d.component == 3) {
        d.component = 0;
        ++d.writeIndex;
    }
}

void paletteRgb(uint32_t out[256]) {
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = adapter.dac.entries[i];
        out[i] = 0xFF000000u | uint32_t(dacTo8Bit(e[0])) << 16 | uint32_t(dacTo8Bit(e[1])) << 8 |
                 dacTo8Bit(e[2]);
    }
}

}  // namespace vga
