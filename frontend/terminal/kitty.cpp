/*
 * Turns frames into graphics protocol commands appended to the caller's text: pixels are sampled
 * through the grid, deflated, coded as base64 and cut into chunks. resize() has to come before the
 * first update(), since it sizes the grid and forces a whole image. That image's frame stays in
 * `base`, the reference for later frames, while `part` remembers which overlay a later update has
 * to remove.
 */
#include "frontend/terminal/kitty.h"

#include <stdio.h>
#include <string.h>
#include <zlib.h>

namespace frontend {

namespace {

constexpr int wholeId = 1;  // parts alternate between ids 2 and 3
constexpr size_t chunkSize = 4096;  // base64 characters in one command at most

// A last group of one or two bytes is padded with '=', so the bytes 4D 61 become "TWE=".
void appendBase64(std::string& text, const uint8_t* data, size_t size) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < size; i += 3) {
        uint32_t v = uint32_t(data[i]) << 16;
        if (i + 1 < size) v |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < size) v |= data[i + 2];
        text += digits[v >> 18];
        text += digits[(v >> 12) & 63];
        text += i + 1 < size ? digits[(v >> 6) & 63] : '=';
        text += i + 2 < size ? digits[v & 63] : '=';
    }
}

void appendDelete(std::string& text, int id) {
    char command[48];
    text.append(command, size_t(snprintf(command, sizeof command, "\x1b_Ga=d,d=I,i=%d,q=2\x1b\\", id)));
}

}  // namespace

// `part` may keep an old id here; the next update() takes the whole path, which deletes the images
// and clears it.
void TerminalKitty::resize(const Placement& at) {
    grid.resize(at.columns, at.rows, at.cellWidth, at.cellHeight);
    left = at.left, top = at.top;
    whole = true;
}

void TerminalKitty::update(const uint32_t* now, const uint32_t*, Area, std::string& text) {
    Area all = {0, 0, grid.columns, grid.rows};
    if (!whole) {
        if (memcmp(now, base, sizeof base) == 0) {
            if (part) appendDelete(text, part);
            part = 0;
            return;
        }
        // Measured against `base`, as the new part replaces the old one and must hold every
        // difference by itself.
        Area cells = grid.cellsShowing(changedArea(now, base, CellGrid::frameWidth, CellGrid::frameHeight));
        // Of 80x25 cells, 40x25 still go as a part (2000 <= 2000), 41x25 do not.
        if (2 * cells.width * cells.height <= all.width * all.height) {
            int id = part == 2 ? 3 : 2;
            // The new part is placed before the old one goes, so that the outdated whole image
            // does not show through between them; differing ids keep the delete from hitting the
            // new part.
            appendImage(now, cells, id, 1, text);
            if (part) appendDelete(text, part);
            part = id;
            return;
        }
    }
    text += "\x1b_Ga=d,d=A,q=2\x1b\\";  // every image before
    appendImage(now, all, wholeId, 0, text);
    memcpy(base, now, sizeof base);
    part = 0;
    whole = false;
}

void TerminalKitty::appendImage(const uint32_t* now, Area cells, int id, int depth, std::string& text) {
    int x0 = cells.x * grid.cellWidth, y0 = cells.y * grid.cellHeight;
    int width = cells.width * grid.cellWidth, height = cells.height * grid.cellHeight;
    rgb.resize(size_t(width * height * 3));
    uint8_t* out = rgb.data();
    for (int y = 0; y < height; ++y) {
        const uint32_t* source = now + grid.sourceY[size_t(y0 + y)] * CellGrid::frameWidth;
        for (int x = 0; x < width; ++x, out += 3) {
            uint32_t p = source[grid.sourceX[size_t(x0 + x)]];
            out[0] = uint8_t(p >> 16), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p);
        }
    }
    // Deflated; should zlib fail (it has no memory), the pixels go as they are.
    uLongf size = compressBound(uLong(rgb.size()));
    // compress2 takes the room available in `size` and leaves the length written there.
    packed.resize(size);
    const bool deflated = compress2(packed.data(), &size, rgb.data(), uLong(rgb.size()), 1) == Z_OK;
    const uint8_t* data = deflated ? packed.data() : rgb.data();
    if (!deflated) size = uLongf(rgb.size());

    char command[160];
    text.append(command,
                size_t(snprintf(command, sizeof command, "\x1b[%d;%dH", top + cells.y + 1, left + cells.x + 1)));
    // Shown over `cells` at `depth`, the cursor left where it is, no replies.
    text.append(command, size_t(snprintf(command, sizeof command,
                                         "\x1b_Ga=T,f=24,%ss=%d,v=%d,c=%d,r=%d,i=%d,z=%d,C=1,q=2,",
                                         deflated ? "o=z," : "", width, height, cells.width, cells.height, id,
                                         depth)));
    // Chunks of whole groups of three bytes, each its own command.
    constexpr size_t chunkBytes = chunkSize / 4 * 3;
    // 3072 bytes make 4096 characters, so 7000 bytes go as 3072, 3072 and 856, and padding can
    // only occur in the last chunk. The first chunk completes the command opened above.
    for (size_t at = 0; at < size; at += chunkBytes) {
        if (at) text += "\x1b_G";
        size_t n = size - at < chunkBytes ? size - at : chunkBytes;
        text += at + n < size ? "m=1;" : "m=0;";
        appendBase64(text, data + at, n);
        text += "\x1b\\";
    }
}

}  // namespace frontend
