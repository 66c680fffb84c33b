/* Small X11 helper for the desktop tests.
 *   x11-tool close <window-id>   asks the window to close (WM_DELETE_WINDOW), as a window manager would
 *   x11-tool watch-maps          prints "ready", then "map <id>" for every top-level window mapped
 */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "x11-tool: cannot open display\n");
    return 2;
  }
  if (argc == 3 && strcmp(argv[1], "close") == 0) {
    Window win = (Window)strtoul(argv[2], NULL, 0);
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, win, False, NoEventMask, &ev);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "watch-maps") == 0) {
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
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
  fprintf(stderr, "usage: x11-tool close <window-id> | x11-tool watch-maps\n");
  return 2;
}
