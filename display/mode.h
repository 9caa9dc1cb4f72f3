// Planar 320x200x256 mode with two pages, and page flipping on the retrace.
//
// Video memory in planar mode: four planes of 64 KiB behind the window
// A000:0000-FFFF. A page is 16 KiB of each plane, named by its offset in the
// window (0x0000 or 0x4000); it holds 200 rows of 80 bytes per plane.
// Pixel (x, y) of page P is byte P + 80*y + x/4 of plane x%4, so one byte
// store with all four planes enabled paints four neighbouring pixels.
#pragma once

#include <stdint.h>

constexpr uint16_t pageSize = 0x4000;
constexpr uint16_t bytesPerRow = 80;
constexpr int16_t screenWidth = 320;
constexpr int16_t screenHeight = 200;

// The page being drawn in the current frame, 0x0000 or 0x4000. The page on
// screen is the other one. Only the frame loop changes it.
extern uint16_t backPage;

// Whether the adapter is a VGA: the video BIOS's display combination code
// says a VGA with a colour or a monochrome display.
bool vgaPresent();

// Mode 13h from the BIOS, then chain 4 and double-word addressing off and
// byte addressing on; every byte of all four planes cleared.
void enterPlanarMode();

// 80x25 colour text, screen cleared, cursor top left.
void enterTextMode();

// The display starts at `offset` (its high byte; the low byte is ignored)
// from the start of the next vertical retrace on.
void showPage(uint16_t offset);

// Returns at the end of a vertical retrace.
void waitVerticalRetrace();

// Called straight after showPage: returns at the end of a retrace from which
// on the page just passed to it is what every displayed line shows, so the
// other page, about to be drawn, is no longer displayed.
// Adapters take the start address over at different points between the
// last displayed line and the first line of the next frame, so a start
// address written while lines are displayed reaches the next frame at
// every one of them, and the end of the next retrace is soon enough. One
// written in the vertical blanking before the retrace has ended may have
// missed this frame's point: then the page is shown a frame later, and
// this waits for one more retrace.
void waitPageShown();
