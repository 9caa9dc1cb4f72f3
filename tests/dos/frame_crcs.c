/* Loaded into Debian's DOSBox with LD_PRELOAD: writes one line for each
 * picture DOSBox hands to SDL 1.2 (SDL_UpdateRects, which its surface
 * output calls with the lines of a frame that changed, and SDL_Flip) to
 * the file named by OCTA_FRAME_CRCS:
 *
 *     WIDTH HEIGHT BITS CRC
 *
 * the surface's size and bits a pixel, and the CRC-32 (that of zlib) of
 * its whole picture, row after row without the padding of its pitch, as it
 * stands once the frame is in. In an 8-bit surface each byte is the colour
 * index the emulated VGA shows, so a frame can be matched against the
 * native build's pages.
 *
 * SDL 1.2's surface and pixel format are declared here as far as this
 * reads them, in the order of their public members. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

struct PixelFormat {
    void* palette;
    uint8_t bitsPerPixel;
    uint8_t bytesPerPixel;
};

struct Surface {
    uint32_t flags;
    struct PixelFormat* format;
    int w, h;
    uint16_t pitch;
    void* pixels;
};

static uint32_t crcTable[256];

static uint32_t crc32(uint32_t crc, const uint8_t* p, size_t n) {
    if (!crcTable[1]) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            crcTable[i] = c;
        }
    }
    crc = ~crc;
    while (n--) crc = crcTable[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

static void note(const struct Surface* s) {
    static FILE* out;
    if (!out) {
        const char* name = getenv("OCTA_FRAME_CRCS");
        if (!name || !(out = fopen(name, "w"))) return;
    }
    uint32_t crc = 0;
    const size_t row = (size_t)s->w * s->format->bytesPerPixel;
    for (int y = 0; y < s->h; ++y) crc = crc32(crc, (const uint8_t*)s->pixels + (size_t)y * s->pitch, row);
    fprintf(out, "%d %d %d %08x\n", s->w, s->h, s->format->bitsPerPixel, crc);
    fflush(out);
}

void SDL_UpdateRects(struct Surface* surface, int count, void* rects) {
    static void (*real)(struct Surface*, int, void*);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "SDL_UpdateRects");
    real(surface, count, rects);
    note(surface);
}

int SDL_Flip(struct Surface* surface) {
    static int (*real)(struct Surface*);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "SDL_Flip");
    int result = real(surface);
    note(surface);
    return result;
}
