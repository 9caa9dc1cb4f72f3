/* octa_frames_shown: counts the frames shown on an X display over a number
 * of seconds, as the X server sees them, whatever program draws them.
 *
 *   octa_frames_shown SECONDS      (the display from DISPLAY)
 *
 * It watches the root window with the DAMAGE extension: an event when
 * something is drawn, after which it clears the damage for the next (one
 * event for each rectangle would cost the server more for programs that
 * draw many). A program may hand one frame over in several rectangles in
 * quick succession; a frame is a run of events with less than FRAME_GAP_MS
 * between them (a frame at 70 Hz lasts 14 ms). Prints one line:
 *   frames seconds
 * the frames whose first rectangle came in the time counted, and the time
 * from the first of them to the last by the server's clock (milliseconds),
 * so that frames - 1 over seconds is the rate at which they came. */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>

#define FRAME_GAP_MS 4

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    double seconds = argc == 2 ? atof(argv[1]) : 0;
    if (seconds <= 0) {
        fprintf(stderr, "usage: octa_frames_shown SECONDS\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "octa_frames_shown: cannot open the display\n");
        return 1;
    }
    int eventBase, errorBase;
    if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
        fprintf(stderr, "octa_frames_shown: the display has no DAMAGE extension\n");
        return 1;
    }
    Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
    XSync(display, False);

    long frames = 0;
    Time first = 0, last = 0, lastFrame = 0;
    const double start = now(), end = start + seconds;
    for (double t = start; t < end; t = now()) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != eventBase + XDamageNotify) continue;
            Time at = ((XDamageNotifyEvent*)&event)->timestamp;
            if (frames == 0) first = at;
            if (frames == 0 || at - last >= FRAME_GAP_MS) {
                ++frames;
                lastFrame = at;
            }
            last = at;
            XDamageSubtract(display, damage, None, None);
        }
        XFlush(display);
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(ConnectionNumber(display), &ready);
        double wait = end - now();
        if (wait <= 0) break;
        struct timeval timeout = {(time_t)wait, (suseconds_t)((wait - (time_t)wait) * 1e6)};
        select(ConnectionNumber(display) + 1, &ready, NULL, NULL, &timeout);
    }
    printf("%ld %.3f\n", frames, (lastFrame - first) / 1000.0);
    XCloseDisplay(display);
    return 0;
}
