/* Small X11 helper for the desktop tests.
 *   x11-tool close <window-id>   asks the window to close (WM_DELETE_WINDOW), as a window manager would
 *   x11-tool watch-maps          prints "ready", then "map <id>" for every top-level window mapped
 *   x11-tool drop <window-id> <x> <y> <uri>
 *                                drags <uri> (as text/uri-list) from a window of its own onto the
 *                                point (x, y) of the window, as a file manager does (XDND), and
 *                                prints "status accept|refuse" and "finished success|failure"
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>

/* Looks the atom up by name, creating it when it does not exist yet. */
static Atom atom(Display* dpy, const char* name) { return XInternAtom(dpy, name, False); }

/* Builds an XDND client message with its five 32-bit fields and flushes it, so the target gets it
   before the tool waits for an answer. */
static void send_dnd(Display* dpy, Window target, const char* type, long l0, long l1, long l2, long l3, long l4) {
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = target;
  ev.xclient.message_type = atom(dpy, type);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = l0;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(dpy, target, False, NoEventMask, &ev);
  XFlush(dpy);
}

/* The next client message of the given type, answering selection requests
 * for the dragged data meanwhile; 0 after 10 s without one. */
static int wait_dnd(Display* dpy, const char* type, const char* uri, XEvent* out) {
  /* `waited` counts only the 10 ms select rounds with no incoming event, so 1000 of them bound the
     quiet time at about 10 s. */
  const Atom wanted = atom(dpy, type);
  for (int waited = 0; waited < 1000;) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == SelectionRequest) {
        XSelectionRequestEvent* req = &ev.xselectionrequest;
        XEvent reply;
        memset(&reply, 0, sizeof reply);
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = req->requestor;
        reply.xselection.selection = req->selection;
        reply.xselection.target = req->target;
        reply.xselection.time = req->time;
        /* A property of None refuses the conversion; only the text/uri-list target gets data. */
        reply.xselection.property = None;
        if (req->target == atom(dpy, "text/uri-list")) {
          char data[4096];
          /* The URI list carries one line ending in CR LF. */
          snprintf(data, sizeof data, "%s\r\n", uri);
          XChangeProperty(dpy, req->requestor, req->property, req->target, 8, PropModeReplace,
                          (unsigned char*)data, (int)strlen(data));
          reply.xselection.property = req->property;
        }
        XSendEvent(dpy, req->requestor, False, NoEventMask, &reply);
        XFlush(dpy);
      } else if (ev.type == ClientMessage && ev.xclient.message_type == wanted) {
        *out = ev;
        return 1;
      }
    }
    struct timeval tick = {0, 10000};
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(dpy), &fds);
    /* Sleeps until the X connection has data or 10 ms pass, then drains events again. */
    if (select(ConnectionNumber(dpy) + 1, &fds, NULL, NULL, &tick) == 0) waited++;
  }
  return 0;
}

static int drop(Display* dpy, Window target, int x, int y, const char* uri) {
  Atom type;
  int format;
  unsigned long count, rest;
  unsigned char* aware = NULL;
  if (XGetWindowProperty(dpy, target, atom(dpy, "XdndAware"), 0, 1, False, AnyPropertyType, &type, &format, &count,
                         &rest, &aware) != Success || !aware || count == 0) {
    fprintf(stderr, "x11-tool: window 0x%lx takes no drops\n", (unsigned long)target);
    return 1;
  }
  /* The target's XdndAware value is the highest protocol version it speaks; the tool speaks at
     most 5, so the lower one is used. */
  long version = *(long*)aware;
  XFree(aware);
  if (version > 5) version = 5;

  /* An unmapped 1x1 window serves as drag source; owning XdndSelection makes the target's data
     requests arrive at it and reach `wait_dnd`. */
  Window source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(dpy, atom(dpy, "XdndSelection"), source, CurrentTime);
  int root_x, root_y;
  Window child;
  /* XdndPosition wants root coordinates: with the window at root (100, 50), the point (10, 20)
     becomes (110, 70) and is sent as (110 << 16) | 70. */
  XTranslateCoordinates(dpy, target, DefaultRootWindow(dpy), x, y, &root_x, &root_y, &child);

  XEvent answer;
  /* The version goes in the top byte of the second field, and the data type is offered as the
     first of three types. */
  send_dnd(dpy, target, "XdndEnter", (long)source, version << 24, (long)atom(dpy, "text/uri-list"), 0, 0);
  send_dnd(dpy, target, "XdndPosition", (long)source, 0, ((long)root_x << 16) | root_y, CurrentTime,
           (long)atom(dpy, "XdndActionCopy"));
  if (!wait_dnd(dpy, "XdndStatus", uri, &answer)) {
    fprintf(stderr, "x11-tool: no answer to the drag\n");
    return 1;
  }
  /* Bit 0 of the status's second field tells whether the target accepts the drop at that point. */
  const int accepted = answer.xclient.data.l[1] & 1;
  printf("status %s\n", accepted ? "accept" : "refuse");
  fflush(stdout);
  if (!accepted) {
    /* A refused drag is ended with XdndLeave, and XSync makes it go out before the tool exits. */
    send_dnd(dpy, target, "XdndLeave", (long)source, 0, 0, 0, 0);
    XSync(dpy, False);
    return 0;
  }
  send_dnd(dpy, target, "XdndDrop", (long)source, 0, CurrentTime, 0, 0);
  if (!wait_dnd(dpy, "XdndFinished", uri, &answer)) {
    fprintf(stderr, "x11-tool: the drop did not finish\n");
    return 1;
  }
  /* Only version 5 reports success in XdndFinished, so an older target's finish counts as success. */
  printf("finished %s\n", version < 5 || (answer.xclient.data.l[1] & 1) ? "success" : "failure");
  return 0;
}

int main(int argc, char** argv) {
  /* Exit code 2 means no display or bad usage; `drop` answers 1 when the drag failed. */
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "x11-tool: cannot open display\n");
    return 2;
  }
  if (argc == 3 && strcmp(argv[1], "close") == 0) {
    /* Base 0 accepts the "0x..." form that watch-maps prints, as well as decimal. */
    Window win = (Window)strtoul(argv[2], NULL, 0);
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    /* WM_PROTOCOLS with WM_DELETE_WINDOW is the close request a window manager sends; the window
       may still refuse it. */
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, win, False, NoEventMask, &ev);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "watch-maps") == 0) {
    /* Substructure events on the root report maps of its direct children, that is, top-level
       windows. */
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    /* "ready" is printed only after the server has the event selection, so no map done after it is
       missed. */
    XSync(dpy, False);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == MapNotify) {
        printf("map 0x%lx\n", (unsigned long)ev.xmap.window);
        fflush(stdout);
      }
    }
  }
  if (argc == 6 && strcmp(argv[1], "drop") == 0) {
    return drop(dpy, (Window)strtoul(argv[2], NULL, 0), atoi(argv[3]), atoi(argv[4]), argv[5]);
  }
  fprintf(stderr, "usage: x11-tool close <window-id> | x11-tool watch-maps | x11-tool drop <window-id> <x> <y> <uri>\n");
  return 2;
}
