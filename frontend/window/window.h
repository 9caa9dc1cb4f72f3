// The window front end: the model's picture in an SDL2 window, paced by the
// model's retrace on the real clock.
//
// Presentation: each retrace the displayed page is scanned out through the
// DAC into 320x200 0xFFRRGGBB words, copied into a streaming texture of the
// same size and drawn with nearest sampling onto a logical 320x240 area,
// which gives the picture the 4:3 shape a CRT gave it; the renderer
// letterboxes it in a resizable window. Where the GPU would only be
// emulated on the processor, the picture is scaled the same way by our own
// Scaler straight into the window's pixels instead, at a fraction of the
// cost. Either way only the rectangle in which the frame differs from the
// one on the screen (the solid where it is and where it was) is scaled and
// handed over; the whole window is drawn again when it is new, resized or
// uncovered. Keys and window events are pumped at every pending-key check
// of the demo.
//
// On X11 the window's errors are ours to handle, not Xlib's, whose own
// print several lines and end the process: a window destroyed by another
// program (xdotool windowclose) ends the demo like a key, and says so in
// one line; a connection the server dropped (xkill) ends the process at
// once with one line and status 1.
#pragma once

#include <stdint.h>

#include <string>

namespace frontend {

// The largest scale a window starts at: 16 x 320x240.
constexpr uint32_t maxWindowScale = 16;

struct WindowSettings {
    uint32_t scale = 0;  // 0: the largest of 1 to 3 that fits the desktop
    bool integerScale = false;
};

enum class WindowStatus : uint8_t {
    open,
    noDisplay,    // no X11 or Wayland display to open a window on (none named, or SDL finds none)
    unreachable,  // a display named (DISPLAY), but it can't be opened
    failed,       // a display, but SDL could not open the window
};

// Opens the window (SDL's own signal handlers are kept out). Otherwise
// `error` says why in a few words: for unreachable, "cannot open display"
// and its name.
WindowStatus openWindow(const WindowSettings& settings, std::string& error);

// Runs the system's entry on the real clock with the window as its screen
// and keyboard; returns its result. The window must be open. If another
// program destroyed the window, the loop ends as if a key were pressed and
// `lostError` says so (otherwise empty).
int runInWindow(std::string& lostError);

// Closes the window and shuts SDL down; harmless when nothing is open.
void closeWindow();

}  // namespace frontend
