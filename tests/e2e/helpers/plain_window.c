/*
 * A plain Xlib window: the harness's own subject for its self-test, with no GTK or WebKit.
 *
 * It shows one window titled "Plain window", 640 x 400, filled with #09090b, with a minimum size
 * of 320 x 240 in its size hints, and answers _NET_WM_PING like a toolkit does. The self-test
 * proves on it what the application tests rely on: screenshots and pixel reads, geometry reads,
 * the window manager's minimum-size clamp, minimise and restore, and the ping probe.
 *
 * Usage: plain_window   (DISPLAY from the environment). Runs until killed.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <unistd.h>

int main(void) {
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "plain_window: cannot open display\n");
        return 1;
    }
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    XColor colour;
    /* 0x0909 / 0x0b0b scale the 8-bit values 9, 9, 11 to X's 16-bit channels exactly. */
    colour.red = 0x0909;
    colour.green = 0x0909;
    colour.blue = 0x0b0b;
    colour.flags = DoRed | DoGreen | DoBlue;
    XAllocColor(dpy, DefaultColormap(dpy, screen), &colour);

    int width = 640, height = 400;
    Window w = XCreateSimpleWindow(dpy, root, (DisplayWidth(dpy, screen) - width) / 2,
                                   (DisplayHeight(dpy, screen) - height) / 2, width, height, 0, 0,
                                   colour.pixel);
    XStoreName(dpy, w, "Plain window");
    XSizeHints *hints = XAllocSizeHints();
    hints->flags = PMinSize;
    hints->min_width = 320;
    hints->min_height = 240;
    XSetWMNormalHints(dpy, w, hints);
    XFree(hints);
    Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
    XSetWMProtocols(dpy, w, &ping, 1);
    /* A client that answers pings names its process, as toolkits do; queries by process find it. */
    long pid = (long)getpid();
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, (unsigned char *)&pid, 1);
    XSelectInput(dpy, w, ExposureMask | StructureNotifyMask);
    XMapWindow(dpy, w);

    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == ClientMessage && ev.xclient.message_type == protocols &&
            (Atom)ev.xclient.data.l[0] == ping) {
            XClientMessageEvent answer = ev.xclient;
            answer.window = root;
            XSendEvent(dpy, root, False, SubstructureNotifyMask | SubstructureRedirectMask,
                       (XEvent *)&answer);
            XFlush(dpy);
        }
    }
}
