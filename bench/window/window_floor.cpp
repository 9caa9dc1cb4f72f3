// octa_window_floor: the least that showing a changing 320x200 picture in a
// window costs, for bench/run to hold octa against. It does what octa's
// window does without the system or its model behind it: 70.086 times a
// second it changes the picture, scales it with octa's own Scaler into the
// window's pixels and hands them to the display server.
//
//   octa_window_floor WIDTH HEIGHT whole     every pixel changes, all presented
//   octa_window_floor WIDTH HEIGHT BOXxBOX   only a centred box changes and
//                                            only the window pixels showing
//                                            it are presented
//
// It runs until it is signalled.
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "frontend/window/scaler.h"

namespace {

const long framePeriodNs = 1000000000L * 800 * 449 / 25175000;  // mode 13h's refresh

void addNs(timespec& t, long ns) {
    t.tv_nsec += ns;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int width = argc == 4 ? atoi(argv[1]) : 0, height = argc == 4 ? atoi(argv[2]) : 0;
    frontend::Area box = {0, 0, 320, 200};
    if (argc == 4 && strcmp(argv[3], "whole") != 0) {
        if (sscanf(argv[3], "%dx%d", &box.width, &box.height) != 2) width = 0;
        box.x = (320 - box.width) / 2;
        box.y = (200 - box.height) / 2;
    }
    if (width < 320 || height < 240 || box.width < 1 || box.width > 320 || box.height < 1 || box.height > 200) {
        fprintf(stderr, "usage: octa_window_floor WIDTH HEIGHT whole|WxH\n");
        return 2;
    }
    const bool whole = box.width == 320 && box.height == 200;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "octa_window_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("octa floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface || surface->format->BytesPerPixel != 4) {
        fprintf(stderr, "octa_window_floor: no 32-bit window surface: %s\n", SDL_GetError());
        return 1;
    }
    frontend::Scaler scaler;
    scaler.resize(surface->w, surface->h, false);
    std::vector<uint32_t> picture(64000, 0xFF000000);
    scaler.scale(picture.data(), static_cast<uint32_t*>(surface->pixels), surface->pitch);
    SDL_UpdateWindowSurface(window);

    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (uint32_t frame = 1;; ++frame) {
        addNs(next, framePeriodNs);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) return 0;
        const uint32_t colour = 0xFF000000 | (frame * 0x010305 & 0xFFFFFF);
        for (int y = box.y; y < box.y + box.height; ++y)
            for (int x = box.x; x < box.x + box.width; ++x) picture[y * 320 + x] = colour ^ (x + y);
        if (whole) {
            scaler.scale(picture.data(), static_cast<uint32_t*>(surface->pixels), surface->pitch);
            SDL_UpdateWindowSurface(window);
        } else {
            frontend::Area drawn = scaler.scaleArea(picture.data(), static_cast<uint32_t*>(surface->pixels),
                                                    surface->pitch, box);
            SDL_Rect rect = {drawn.x, drawn.y, drawn.width, drawn.height};
            SDL_UpdateWindowSurfaceRects(window, &rect, 1);
        }
    }
}
