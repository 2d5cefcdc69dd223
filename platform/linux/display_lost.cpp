// display_lost.cpp -- the lost X server, said on standard error.
#include "platform/linux/display_lost.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace platform_linux {

namespace {

// Xlib ends the process after this handler in any case, and nothing may talk to the
// dead server on the way out: the line is written directly, then the process ends
// without the exit handlers (SDL's and GTK's would try to close their windows).
int OnDisplayLost(Display*) {
  static constexpr char kLine[] =
      "kv2005: the connection to the display was lost (the X server went away)\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  ::_exit(1);
}

}  // namespace

void ReportLostDisplay() { XSetIOErrorHandler(OnDisplayLost); }

}  // namespace platform_linux
