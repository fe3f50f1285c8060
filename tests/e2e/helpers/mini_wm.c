/*
 * A minimal window manager for the end-to-end tests under Xvfb.
 *
 * A bare X server has no window manager, and without one nothing enforces a window's minimum
 * size (WM_NORMAL_HINTS), nothing handles a minimise request (WM_CHANGE_STATE) and nothing
 * restores a window when its client asks for it. A desktop always has a window manager, so the
 * tests run one that does exactly these things, the way the common desktop managers do:
 *
 *   - MapRequest: map the window, mark it Normal (WM_STATE), clear _NET_WM_STATE_HIDDEN, raise
 *     and focus it.
 *   - ConfigureRequest: apply it, with the size clamped to the client's minimum and maximum size
 *     hints; when nothing changes, answer with a synthetic ConfigureNotify (ICCCM 4.1.5).
 *   - WM_CHANGE_STATE with IconicState (what `xdotool windowminimize` and XIconifyWindow send):
 *     add _NET_WM_STATE_HIDDEN, mark the window Iconic and unmap it.
 *   - _NET_ACTIVE_WINDOW: map a minimised window again, raise and focus it.
 *   - An unmap that the manager did not make (or a synthetic one) withdraws the window.
 *
 * It advertises these hints through _NET_SUPPORTING_WM_CHECK and _NET_SUPPORTED, so toolkits read
 * the minimised state from _NET_WM_STATE_HIDDEN as they do on a full desktop. It draws no frames
 * and does not reparent: a toplevel's X geometry is the client's own window.
 *
 * Usage: mini_wm   (DISPLAY from the environment). Prints "ready" on standard output once it
 * owns the screen; exits 2 if another window manager already runs.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { MAX_CLIENTS = 256 };

struct client {
    Window window;
    int iconic;
    int pending_unmaps; /* unmaps made by the manager itself, not withdrawals */
};

static Display *dpy;
static Window root;
static struct client clients[MAX_CLIENTS];
static int client_count;
static int another_wm;

static Atom a_wm_state, a_wm_change_state, a_net_supported, a_net_check, a_net_wm_name, a_utf8,
    a_net_wm_state, a_net_hidden, a_net_active, a_net_client_list;

static int on_error(Display *d, XErrorEvent *e) {
    /* Windows vanish between an event and the manager's answer; that is not an error here. */
    (void)d;
    (void)e;
    return 0;
}

static int on_startup_error(Display *d, XErrorEvent *e) {
    (void)d;
    if (e->error_code == BadAccess) another_wm = 1;
    return 0;
}

static struct client *find(Window w) {
    for (int i = 0; i < client_count; i++)
        if (clients[i].window == w) return &clients[i];
    return NULL;
}

static void publish_client_list(void) {
    Window list[MAX_CLIENTS];
    for (int i = 0; i < client_count; i++) list[i] = clients[i].window;
    XChangeProperty(dpy, root, a_net_client_list, XA_WINDOW, 32, PropModeReplace,
                    (unsigned char *)list, client_count);
}

static struct client *manage(Window w) {
    struct client *c = find(w);
    if (c) return c;
    if (client_count == MAX_CLIENTS) return NULL;
    c = &clients[client_count++];
    memset(c, 0, sizeof *c);
    c->window = w;
    XSelectInput(dpy, w, PropertyChangeMask);
    publish_client_list();
    return c;
}

static void forget(Window w) {
    for (int i = 0; i < client_count; i++) {
        if (clients[i].window == w) {
            clients[i] = clients[--client_count];
            publish_client_list();
            return;
        }
    }
}

static void set_wm_state(Window w, long state) {
    long data[2] = {state, None};
    XChangeProperty(dpy, w, a_wm_state, a_wm_state, 32, PropModeReplace, (unsigned char *)data, 2);
}

/* Adds or removes _NET_WM_STATE_HIDDEN, keeping the client's other states. */
static void set_hidden(Window w, int hidden) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *raw = NULL;
    Atom states[64];
    unsigned long n = 0;
    if (XGetWindowProperty(dpy, w, a_net_wm_state, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &raw) == Success &&
        raw) {
        Atom *old = (Atom *)raw;
        for (unsigned long i = 0; i < count && n < 63; i++)
            if (old[i] != a_net_hidden) states[n++] = old[i];
        XFree(raw);
    }
    if (hidden) states[n++] = a_net_hidden;
    XChangeProperty(dpy, w, a_net_wm_state, XA_ATOM, 32, PropModeReplace, (unsigned char *)states,
                    (int)n);
}

static void activate(Window w) {
    XRaiseWindow(dpy, w);
    XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
    XChangeProperty(dpy, root, a_net_active, XA_WINDOW, 32, PropModeReplace, (unsigned char *)&w, 1);
}

static void show(struct client *c) {
    c->iconic = 0;
    set_hidden(c->window, 0);
    set_wm_state(c->window, NormalState);
    XMapWindow(dpy, c->window);
    activate(c->window);
}

static void iconify(struct client *c) {
    if (c->iconic) return;
    c->iconic = 1;
    /* The hidden state is published before the unmap so that a toolkit reading it sees a
       minimised window, never a withdrawn one. */
    set_hidden(c->window, 1);
    set_wm_state(c->window, IconicState);
    c->pending_unmaps++;
    XUnmapWindow(dpy, c->window);
}

static void clamp_to_hints(Window w, int *width, int *height) {
    XSizeHints hints;
    long supplied = 0;
    if (!XGetWMNormalHints(dpy, w, &hints, &supplied)) return;
    int min_w = 0, min_h = 0;
    if (hints.flags & PMinSize) {
        min_w = hints.min_width;
        min_h = hints.min_height;
    } else if (hints.flags & PBaseSize) {
        min_w = hints.base_width;
        min_h = hints.base_height;
    }
    if (*width < min_w) *width = min_w;
    if (*height < min_h) *height = min_h;
    if (hints.flags & PMaxSize) {
        if (hints.max_width > 0 && *width > hints.max_width) *width = hints.max_width;
        if (hints.max_height > 0 && *height > hints.max_height) *height = hints.max_height;
    }
    if (*width < 1) *width = 1;
    if (*height < 1) *height = 1;
}

static void on_configure_request(XConfigureRequestEvent *e) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, e->window, &attrs)) return;
    int x = (e->value_mask & CWX) ? e->x : attrs.x;
    int y = (e->value_mask & CWY) ? e->y : attrs.y;
    int width = (e->value_mask & CWWidth) ? e->width : attrs.width;
    int height = (e->value_mask & CWHeight) ? e->height : attrs.height;
    int border = (e->value_mask & CWBorderWidth) ? e->border_width : attrs.border_width;
    clamp_to_hints(e->window, &width, &height);

    XWindowChanges changes = {.x = x, .y = y, .width = width, .height = height,
                              .border_width = border, .sibling = e->above, .stack_mode = e->detail};
    unsigned int mask = CWX | CWY | CWWidth | CWHeight | CWBorderWidth |
                        (e->value_mask & (CWSibling | CWStackMode));
    XConfigureWindow(dpy, e->window, mask, &changes);

    if (x == attrs.x && y == attrs.y && width == attrs.width && height == attrs.height &&
        border == attrs.border_width) {
        XConfigureEvent notify = {.type = ConfigureNotify, .display = dpy, .event = e->window,
                                  .window = e->window, .x = x, .y = y, .width = width,
                                  .height = height, .border_width = border, .above = None,
                                  .override_redirect = False};
        XSendEvent(dpy, e->window, False, StructureNotifyMask, (XEvent *)&notify);
    }
}

static void on_client_message(XClientMessageEvent *e) {
    struct client *c = find(e->window);
    if (e->message_type == a_wm_change_state && e->format == 32 && e->data.l[0] == IconicState) {
        if (c) iconify(c);
    } else if (e->message_type == a_net_active) {
        if (!c) return;
        if (c->iconic)
            show(c);
        else
            activate(c->window);
    }
}

static void on_unmap(XUnmapEvent *e) {
    struct client *c = find(e->window);
    if (!c) return;
    if (!e->send_event && c->pending_unmaps > 0) {
        c->pending_unmaps--;
        return;
    }
    /* The client hid the window itself (or withdrew a minimised one): it is no longer managed. */
    set_wm_state(e->window, WithdrawnState);
    forget(e->window);
}

int main(void) {
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "mini_wm: cannot open display\n");
        return 1;
    }
    root = DefaultRootWindow(dpy);

    XSetErrorHandler(on_startup_error);
    XSelectInput(dpy, root, SubstructureRedirectMask | SubstructureNotifyMask | PropertyChangeMask);
    XSync(dpy, False);
    if (another_wm) {
        fprintf(stderr, "mini_wm: another window manager is running\n");
        return 2;
    }
    XSetErrorHandler(on_error);

    a_wm_state = XInternAtom(dpy, "WM_STATE", False);
    a_wm_change_state = XInternAtom(dpy, "WM_CHANGE_STATE", False);
    a_net_supported = XInternAtom(dpy, "_NET_SUPPORTED", False);
    a_net_check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    a_net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
    a_utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    a_net_wm_state = XInternAtom(dpy, "_NET_WM_STATE", False);
    a_net_hidden = XInternAtom(dpy, "_NET_WM_STATE_HIDDEN", False);
    a_net_active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    a_net_client_list = XInternAtom(dpy, "_NET_CLIENT_LIST", False);

    Window check = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
    XChangeProperty(dpy, check, a_net_check, XA_WINDOW, 32, PropModeReplace,
                    (unsigned char *)&check, 1);
    XChangeProperty(dpy, check, a_net_wm_name, a_utf8, 8, PropModeReplace,
                    (unsigned char *)"mini_wm", 7);
    Atom supported[] = {a_net_supported, a_net_check, a_net_wm_name, a_net_wm_state,
                        a_net_hidden,    a_net_active, a_net_client_list};
    XChangeProperty(dpy, root, a_net_supported, XA_ATOM, 32, PropModeReplace,
                    (unsigned char *)supported, (int)(sizeof supported / sizeof supported[0]));
    publish_client_list();
    /* The check window goes on the root last: a client that finds it finds everything else too. */
    XChangeProperty(dpy, root, a_net_check, XA_WINDOW, 32, PropModeReplace,
                    (unsigned char *)&check, 1);
    XSync(dpy, False);
    printf("ready\n");
    fflush(stdout);

    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        switch (ev.type) {
        case MapRequest: {
            struct client *c = manage(ev.xmaprequest.window);
            if (c)
                show(c);
            else
                XMapWindow(dpy, ev.xmaprequest.window);
            break;
        }
        case ConfigureRequest:
            on_configure_request(&ev.xconfigurerequest);
            break;
        case ClientMessage:
            on_client_message(&ev.xclient);
            break;
        case UnmapNotify:
            on_unmap(&ev.xunmap);
            break;
        case DestroyNotify:
            forget(ev.xdestroywindow.window);
            break;
        default:
            break;
        }
    }
}
