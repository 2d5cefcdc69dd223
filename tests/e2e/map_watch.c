/* map_watch.c -- prints the name of every top-level window as it is mapped, one line
 * each, as it happens, until it is ended. The end-to-end tests learn from it which
 * windows a viewer saw appear, and in which order, even those that were gone again by
 * the time a test could look for them. It says "watching" once it listens. */
#include <X11/Xlib.h>
#include <stdio.h>

/* A window may be gone again before its name is asked for. */
static int IgnoreErrors(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "cannot open display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  printf("watching\n");
  fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify) continue;
    char* name = NULL;
    if (XFetchName(display, event.xmap.window, &name) && name != NULL) {
      printf("%s\n", name);
      XFree(name);
    } else {
      printf("(unnamed)\n");
    }
    fflush(stdout);
  }
}
