#include "frontend/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "frontend/runner/changed_area.h"
#include "frontend/runner/demo_runner.h"
#include "frontend/window/scaler.h"
#include "platform/native/adapter.h"

namespace frontend {

namespace {

// Rows of the picture in each band whose changes are presented as one
// rectangle.
const int bandRows = 20;
const int bands = (200 + bandRows - 1) / bandRows;

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // null: the scaler draws into the window's own pixels
    SDL_Texture* texture = nullptr;
    bool sdlStarted = false;
    bool integerScale = false;
    Scaler scaler;
    int surfaceWidth = 0, surfaceHeight = 0;
    std::vector<uint32_t> converted;  // the scaled picture, for a window whose pixels are not 0xRRGGBB
    // The window must be drawn whole at the next presentation: it is new,
    // was resized or uncovered, so what it holds is not the last frame.
    bool wholeNeeded = true;
    // The frame on the screen as colour indices and the DAC's colours, and
    // as 0xFFRRGGBB words; the indices and colours scanned out at the
    // latest retrace.
    uint8_t indices[2][64000] = {};
    uint8_t* shown = indices[0];
    uint8_t* scanned = indices[1];
    uint32_t palette[256], scannedPalette[256];
    uint32_t pixels[64000];
    // What differs between the frame on the screen and the one before it.
    Area changed[bands];
    int changedCount = 0;
};

Window screen;

// The X11 connection's errors, taken from Xlib. Its handlers are set for the
// whole process, and the display's alone says which one is ours.
struct XErrors {
    Display* display = nullptr;  // the window's, while the handlers are ours
    XErrorHandler previousError = nullptr;
    XIOErrorHandler previousIOError = nullptr;
    std::string lost;  // what became of the window, once it is gone
};

XErrors xErrors;

// An error of a request (the window destroyed: BadWindow, or BadDrawable
// when it is drawn into): the window is no use any more, and the next key
// check ends the demo. Only the first tells why.
int onXError(Display* display, XErrorEvent* event) {
    if (display != xErrors.display || !xErrors.lost.empty()) return 0;
    if (event->error_code == BadWindow || event->error_code == BadDrawable) {
        xErrors.lost = "the window was destroyed by another program";
    } else {
        char text[128] = "";
        if (event->error_code < 128) XGetErrorText(display, event->error_code, text, sizeof text);
        xErrors.lost = std::string("the X server refused a request of the window: ") +
                       (*text ? text : "error " + std::to_string(event->error_code));
    }
    return 0;
}

// The connection is broken (xkill, the server gone). Xlib's own handler
// would print its lines and exit; ours says nothing, and the exit handler
// Xlib calls next ends the process with our line. Nothing of the window
// can be taken down over a connection that is gone, and the Xlib call that
// met the error is no call to return into: it has given up the display's
// lock already, and gives it up again once the handler returns.
int onXIOError(Display*) { return 0; }

void onXIOErrorExit(Display* display, void*) {
    std::string line = std::string("octa: the connection to display ") + DisplayString(display) + " was lost\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    _exit(1);
}

void takeXErrors(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    xErrors.display = info.info.x11.display;
    xErrors.lost.clear();
    xErrors.previousError = XSetErrorHandler(onXError);
    xErrors.previousIOError = XSetIOErrorHandler(onXIOError);
    XSetIOErrorExitHandler(xErrors.display, onXIOErrorExit, nullptr);
}

void giveXErrorsBack() {
    if (!xErrors.display) return;
    XSetErrorHandler(xErrors.previousError);
    XSetIOErrorHandler(xErrors.previousIOError);
    xErrors.display = nullptr;
}

bool envSet(const char* name) {
    const char* value = getenv(name);
    return value && *value;
}

// The size asked for, or else the largest of 1 to 3 times 320x240 that fits
// the desktop's usable area. A size asked for that does not fit becomes the
// largest that does, with a note.
int startingScale(uint32_t requested) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return requested ? static_cast<int>(requested) : 2;
    int largest = 1;
    while (largest < int(maxWindowScale) && 320 * (largest + 1) <= usable.w && 240 * (largest + 1) <= usable.h) ++largest;
    if (!requested) return largest < 3 ? largest : 3;
    if (int(requested) <= largest) return static_cast<int>(requested);
    fprintf(stderr, "octa: --scale %u does not fit the desktop (%dx%d); starting at --scale %d\n",
            unsigned(requested), usable.w, usable.h, largest);
    return largest;
}

// Whether WAYLAND_DISPLAY names a socket that is there: the name itself
// when it is a path, else in XDG_RUNTIME_DIR.
bool waylandSocketThere() {
    const char* name = getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return false;
    std::string path = name;
    if (name[0] != '/') {
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return false;
        path = std::string(runtime) + "/" + name;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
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

const Area wholePicture = {0, 0, 320, 200};

// Without a renderer: scaled by us into the window's pixels, which SDL hands
// to the display server (shared memory on X11). Only the window pixels that
// show the changed areas are scaled and handed over, unless the window
// needs drawing whole (a new surface always does).
void presentScaled(bool whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(screen.window);
    if (!surface) {
        screen.wholeNeeded = true;
        return;
    }
    if (surface->w != screen.surfaceWidth || surface->h != screen.surfaceHeight) {
        screen.surfaceWidth = surface->w;
        screen.surfaceHeight = surface->h;
        screen.scaler.resize(surface->w, surface->h, screen.integerScale);
        screen.converted.resize(size_t(surface->w) * surface->h);
        whole = true;
    }
    const bool direct =
        surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    uint32_t* out = direct ? static_cast<uint32_t*>(surface->pixels) : screen.converted.data();
    const int pitch = direct ? surface->pitch : surface->w * 4;
    SDL_Rect rects[bands];
    int count = 0;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (whole) {
        screen.scaler.scale(screen.pixels, out, pitch);
        rects[count++] = {0, 0, surface->w, surface->h};
    } else {
        for (int i = 0; i < screen.changedCount; ++i) {
            Area drawn = screen.scaler.scaleArea(screen.pixels, out, pitch, screen.changed[i]);
            if (drawn.width > 0 && drawn.height > 0) rects[count++] = {drawn.x, drawn.y, drawn.width, drawn.height};
        }
    }
    if (!direct) {
        const int bytes = surface->format->BytesPerPixel;
        for (int i = 0; i < count; ++i) {
            const SDL_Rect& r = rects[i];
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, out + r.y * surface->w + r.x, pitch,
                              surface->format->format,
                              static_cast<uint8_t*>(surface->pixels) + r.y * surface->pitch + r.x * bytes,
                              surface->pitch);
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (count) SDL_UpdateWindowSurfaceRects(screen.window, rects, count);
}

// Presents the frame in screen.pixels, in which the changed areas are all
// that differs from the one presented before, unless the window needs
// drawing whole.
void present() {
    const bool whole = screen.wholeNeeded;
    screen.wholeNeeded = false;
    if (whole) {
        screen.changed[0] = wholePicture;
        screen.changedCount = 1;
    }
    if (!screen.renderer) return presentScaled(whole);
    for (int i = 0; i < screen.changedCount; ++i) {
        const Area& a = screen.changed[i];
        SDL_Rect rect = {a.x, a.y, a.width, a.height};
        SDL_UpdateTexture(screen.texture, &rect, screen.pixels + a.y * 320 + a.x, 320 * sizeof(uint32_t));
    }
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
    SDL_RenderCopy(screen.renderer, screen.texture, nullptr, nullptr);
    SDL_RenderPresent(screen.renderer);
}

void presentWhole() {
    screen.wholeNeeded = true;
    present();
}

// Only the part of the frame that differs from the one on the screen is
// turned into colours and presented (the solid where it is now and where it
// was, band by band, so that less of the window around it goes with it),
// and a frame equal to it not at all: with no GPU behind the window,
// scaling the picture and handing it to the display server is most of the
// work. The frame is compared as colour indices, a quarter of the bytes;
// new DAC colours change it all.
void onFrameShown(void*, int64_t) {
    vga::scanoutIndices(screen.scanned);
    vga::paletteRgb(screen.scannedPalette);
    if (memcmp(screen.scannedPalette, screen.palette, sizeof screen.palette) == 0) {
        screen.changedCount = differingBands(screen.scanned, screen.shown, 320, 200, bandRows, screen.changed);
    } else {
        memcpy(screen.palette, screen.scannedPalette, sizeof screen.palette);
        screen.changed[0] = wholePicture;
        screen.changedCount = 1;
    }
    if (screen.changedCount == 0 && !screen.wholeNeeded) return;
    std::swap(screen.shown, screen.scanned);
    for (int i = 0; i < screen.changedCount; ++i) {
        const Area& a = screen.changed[i];
        for (int y = a.y; y < a.y + a.height; ++y)
            for (int x = a.x; x < a.x + a.width; ++x)
                screen.pixels[y * 320 + x] = screen.palette[screen.shown[y * 320 + x]];
    }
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
// the lock keys alone put nothing in the keyboard buffer), the window
// closed or a window gone ends the loop; Alt+Enter toggles fullscreen and
// is no key. A window gone is looked at here, not pressed as a key when
// the error comes: it may come while the window is made, before the demo
// starts with an empty keyboard.
void pollEvents(void*) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                pressKey();
                break;
            case SDL_KEYDOWN: {
                SDL_Keycode key = event.key.keysym.sym;
                if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT)) {
                    if (!event.key.repeat) toggleFullscreen();
                } else if (!isModifierOrLock(key)) {
                    pressKey();
                }
                break;
            }
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    presentWhole();
                break;
            default:
                break;
        }
    }
    if (!xErrors.lost.empty()) pressKey();
}

}  // namespace

WindowStatus openWindow(const WindowSettings& settings, std::string& error) {
    // SDL would otherwise turn SIGINT and SIGTERM into a quit event, which
    // would look like a closed window; ours handle them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Wayland's library complains on standard error when it finds no
    // compositor, so it is only tried where its socket is there.
    bool wayland = waylandSocketThere();
    if (!envSet("DISPLAY") && !wayland) {
        error = envSet("WAYLAND_DISPLAY") ? "no display (DISPLAY is not set, and WAYLAND_DISPLAY names no socket)"
                                          : "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return WindowStatus::noDisplay;
    }
    // Only X11 then; SDL_VIDEODRIVER overrides.
    if (!wayland) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display (") + SDL_GetError() + ")";
        // SDL says only that its driver is not available: the display
        // named is the reason, when it can't be opened.
        const char* driver = getenv("SDL_VIDEODRIVER");
        if (!wayland && envSet("DISPLAY") && (!driver || !*driver || strcmp(driver, "x11") == 0)) {
            if (Display* display = XOpenDisplay(nullptr)) {
                XCloseDisplay(display);
            } else {
                error = std::string("cannot open display ") + getenv("DISPLAY");
                return WindowStatus::unreachable;
            }
        }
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
    if (screen.window) takeXErrors(screen.window);
    if (screen.window) screen.renderer = SDL_CreateRenderer(screen.window, -1, 0);
    bool ownScaling = false;
    if (screen.renderer && emulatesGpu(screen.renderer)) {
        SDL_DestroyRenderer(screen.renderer);
        screen.renderer = nullptr;
        ownScaling = SDL_GetWindowSurface(screen.window) != nullptr;
        // A display whose pixels SDL can't hand out as a surface (30-bit
        // colour, say) still draws through the renderer.
        if (!ownScaling) screen.renderer = SDL_CreateRenderer(screen.window, -1, 0);
    }
    if (!ownScaling) {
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
    // Black: colour 0 of an all-black DAC.
    for (uint32_t& p : screen.palette) p = 0xFF000000;
    for (uint32_t& p : screen.pixels) p = 0xFF000000;
    presentWhole();
    return WindowStatus::open;
}

int runInWindow(std::string& lostError) {
    DemoHooks hooks;
    hooks.frameShown = onFrameShown;
    hooks.keyCheck = pollEvents;
    int result = runDemo(vga::ClockSource::realClock, hooks);
    lostError = xErrors.lost;
    return result;
}

void closeWindow() {
    if (screen.texture) SDL_DestroyTexture(screen.texture);
    if (screen.renderer) SDL_DestroyRenderer(screen.renderer);
    // SDL hides a window before it destroys it, and waits until the server
    // says the window is unmapped, which it never says of a window that is
    // gone: the word is put in the queue in its place. (The window SDL has
    // now may not be the one it had first.)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!xErrors.lost.empty() && screen.window && SDL_GetWindowWMInfo(screen.window, &info) &&
        info.subsystem == SDL_SYSWM_X11) {
        XEvent unmapped = {};
        unmapped.xunmap.type = UnmapNotify;
        unmapped.xunmap.display = xErrors.display;
        unmapped.xunmap.event = unmapped.xunmap.window = info.info.x11.window;
        XPutBackEvent(xErrors.display, &unmapped);
    }
    if (screen.window) SDL_DestroyWindow(screen.window);
    // SDL gives Xlib its own handler back before it closes the display:
    // the errors of destroying a window already gone must be ours before.
    if (xErrors.display && screen.window) XSync(xErrors.display, False);
    screen.texture = nullptr;
    screen.renderer = nullptr;
    screen.window = nullptr;
    if (screen.sdlStarted) SDL_Quit();
    screen.sdlStarted = false;
    // The display is closed: its last errors have been seen.
    giveXErrorsBack();
}

}  // namespace frontend
