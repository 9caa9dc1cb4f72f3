// The picture every writer is handed: the display's 320x200, as colour
// indices with the DAC's 256 colours or as colours, each 0xFFRRGGBB.
#pragma once

#include <stdint.h>

namespace frontend {

constexpr int pictureWidth = 320;
constexpr int pictureHeight = 200;

// A colour's red, green and blue bytes, in that order.
inline void rgbBytes(uint32_t colour, uint8_t out[3]) {
    out[0] = uint8_t(colour >> 16);
    out[1] = uint8_t(colour >> 8);
    out[2] = uint8_t(colour);
}

}  // namespace frontend
