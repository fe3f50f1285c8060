/*
 * Sends _NET_WM_PING to a window and waits for its client's answer.
 *
 * A toolkit answers the ping from its event loop, after the X events that arrived before it, so
 * an answer shows two things a test needs: the application's event loop is running (not hung or
 * blocked), and it has seen every earlier event of its window (a minimise, a resize).
 *
 * Usage: x_ping WINDOW_ID TIMEOUT_MS   (DISPLAY from the environment)
 * Exit status: 0 answered, 1 no answer before the timeout, 2 usage or display error.
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: x_ping WINDOW_ID TIMEOUT_MS\n");
        return 2;
    }
    Window target = (Window)strtoul(argv[1], NULL, 0);
    long timeout = strtol(argv[2], NULL, 10);
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "x_ping: cannot open display\n");
        return 2;
    }
    Window root = DefaultRootWindow(dpy);
    Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);

    /* The answer is sent to the root window with SubstructureNotify, which any client may select;
       the window manager holds SubstructureRedirect. */
    XSelectInput(dpy, root, SubstructureNotifyMask);
    /* A per-run stamp tells this ping's answer from any other. */
    long stamp = now_ms() & 0x7fffffff;
    XClientMessageEvent msg = {.type = ClientMessage, .display = dpy, .window = target,
                               .message_type = protocols, .format = 32};
    msg.data.l[0] = (long)ping;
    msg.data.l[1] = stamp;
    msg.data.l[2] = (long)target;
    XSendEvent(dpy, target, False, NoEventMask, (XEvent *)&msg);
    XFlush(dpy);

    long deadline = now_ms() + timeout;
    for (;;) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == ClientMessage && ev.xclient.message_type == protocols &&
                (Atom)ev.xclient.data.l[0] == ping && ev.xclient.data.l[1] == stamp &&
                (Window)ev.xclient.data.l[2] == target) {
                XCloseDisplay(dpy);
                return 0;
            }
        }
        long left = deadline - now_ms();
        if (left <= 0) break;
        struct pollfd pfd = {.fd = ConnectionNumber(dpy), .events = POLLIN};
        poll(&pfd, 1, (int)(left < 100 ? left : 100));
    }
    XCloseDisplay(dpy);
    return 1;
}
