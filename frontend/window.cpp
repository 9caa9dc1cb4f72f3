#include "frontend/window.h"

#include <SDL.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "frontend/demo.h"
#include "frontend/scaler.h"
#include "frontend/signals.h"
#include "platform/native/adapter.h"


namespace frontend {

namespace {

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // null: the scaler draws into the window's own pixels
    SDL_Texture* texture = nullptr;
    bool sdlStarted = false;
    bool integerScale = false;
    Scaler scaler;
    int surfaceWidth = 0, surfaceHeight = 0;
    std::vector<uint32_t> converted;  // the scaled picture, for a window whose pixels are not 0xRRGGBB
    uint32_t pixels[64000];   // the frame on the screen
    uint32_t scanned[64000];  // the frame scanned out at the latest retrace
};

Window screen;

bool envSet(const char* name) {
    const char* value = getenv(name);
    return value && *value;
}

// The size asked for, or else the largest of 1 to 3 times 320x240 that fits
// the desktop's usable area.
int startingScale(uint32_t requested) {
    if (requested) return static_cast<int>(requested);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
    for (int s = 3; s > 1; --s)
        if (320 * s <= usable.w && 240 * s <= usable.h) return s;
    return 1;
}

// A renderer whose GPU is emulated on the processor (Mesa's llvmpipe,
// softpipe or swrast, as under Xvfb or on a machine without a GPU driver)
// costs many times what scaling the picture ourselves does.
bool emulatesGpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || strcmp(info.name, "software") == 0) return true;
    if (strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned glRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(glRenderer)) : nullptr;
    if (!name) return false;
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software"})
        if (strstr(name, software)) return true;
    return false;
}

// Without a renderer: scaled by us into the window's pixels, which SDL hands
// to the display server (shared memory on X11).
void presentScaled() {
    SDL_Surface* surface = SDL_GetWindowSurface(screen.window);
    if (!surface) return;
    if (surface->w != screen.surfaceWidth || surface->h != screen.surfaceHeight) {
        screen.surfaceWidth = surface->w;
        screen.surfaceHeight = surface->h;
        screen.scaler.resize(surface->w, surface->h, screen.integerScale);
        screen.converted.resize(size_t(surface->w) * surface->h);
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
        screen.scaler.scale(screen.pixels, static_cast<uint32_t*>(surface->pixels), surface->pitch);
    } else {
        screen.scaler.scale(screen.pixels, screen.converted.data(), surface->w * 4);
        SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_ARGB8888, screen.converted.data(), surface->w * 4,
                          surface->format->format, surface->pixels, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(screen.window);
}

void present() {
    if (!screen.renderer) return presentScaled();
    SDL_UpdateTexture(screen.texture, nullptr, screen.pixels, 320 * sizeof(uint32_t));
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
    SDL_RenderCopy(screen.renderer, screen.texture, nullptr, nullptr);
    SDL_RenderPresent(screen.renderer);
}

// A frame equal to the one on the screen is not presented again: drawing it
// is most of the work when the renderer has no GPU behind it.
void onRetrace(void*) {
    vga::scanoutRgb(screen.scanned);
    if (memcmp(screen.scanned, screen.pixels, sizeof screen.pixels) == 0) return;
    memcpy(screen.pixels, screen.scanned, sizeof screen.pixels);
    present();
}

bool isModifierOrLock(SDL_Keycode key) {
    switch (key) {
        case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
        case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
        case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}

void toggleFullscreen() {
    bool full = SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(screen.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Every pending-key check: a key pressed (as on a PC, Shift, Ctrl, Alt and
// the lock keys alone put nothing in the keyboard buffer) or the window
// closed ends the loop; Alt+Enter toggles fullscreen and is no key.
void pollEvents(void*) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                vga::adapter.keyboard.pending = true;
                break;
            case SDL_KEYDOWN: {
                SDL_Keycode key = event.key.keysym.sym;
                if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT)) {
                    if (!event.key.repeat) toggleFullscreen();
                } else if (!isModifierOrLock(key)) {
                    vga::adapter.keyboard.pending = true;
                }
                break;
            }
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    present();
                break;
            default:
                break;
        }
    }
    if (caughtSignal()) vga::adapter.keyboard.pending = true;
}

}  // namespace

WindowStatus openWindow(const WindowSettings& settings, std::string& error) {
    // SDL would otherwise turn SIGINT and SIGTERM into a quit event, which
    // would look like a closed window; ours handle them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY")) {
        error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return WindowStatus::noDisplay;
    }
    // Only X11: keep SDL from trying Wayland, whose library complains on
    // standard error when it finds no compositor. SDL_VIDEODRIVER overrides.
    if (!envSet("WAYLAND_DISPLAY")) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display (") + SDL_GetError() + ")";
        return WindowStatus::noDisplay;
    }
    screen.sdlStarted = true;
    // Without a reachable display SDL falls back to drivers that show
    // nothing.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0 ||
        strcmp(driver, "evdev") == 0) {
        error = std::string("no display (SDL video driver ") + (driver ? driver : "none") + ")";
        closeWindow();
        return WindowStatus::noDisplay;
    }

    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The window's own pixels, when we scale into them, go straight to the
    // display server rather than through an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    screen.integerScale = settings.integerScale;
    int scale = startingScale(settings.scale);
    screen.window = SDL_CreateWindow("octa", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                                     240 * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (screen.window) screen.renderer = SDL_CreateRenderer(screen.window, -1, 0);
    if (screen.renderer && emulatesGpu(screen.renderer)) {
        SDL_DestroyRenderer(screen.renderer);
        screen.renderer = nullptr;
        if (!SDL_GetWindowSurface(screen.window)) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            closeWindow();
            return WindowStatus::failed;
        }
    } else {
        if (screen.renderer)
            screen.texture = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_STREAMING, 320, 200);
        if (!screen.texture) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            closeWindow();
            return WindowStatus::failed;
        }
        SDL_RenderSetLogicalSize(screen.renderer, 320, 240);
        SDL_RenderSetIntegerScale(screen.renderer, settings.integerScale ? SDL_TRUE : SDL_FALSE);
    }
    SDL_SetWindowMinimumSize(screen.window, 320, 240);
    for (uint32_t& p : screen.pixels) p = 0xFF000000;
    present();
    return WindowStatus::open;
}

int runInWindow() {
    int result = runDemo(vga::ClockSource::realClock, onRetrace, pollEvents);
    return result;
}

void closeWindow() {
    if (screen.texture) SDL_DestroyTexture(screen.texture);
    if (screen.renderer) SDL_DestroyRenderer(screen.renderer);
    if (screen.window) SDL_DestroyWindow(screen.window);
    screen.texture = nullptr;
    screen.renderer = nullptr;
    screen.window = nullptr;
    if (screen.sdlStarted) SDL_Quit();
    screen.sdlStarted = false;
}

}  // namespace frontend
