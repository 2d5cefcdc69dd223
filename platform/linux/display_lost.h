// display_lost.h -- what the program says when its X server goes away under it.
#pragma once

namespace platform_linux {

// Makes a broken connection to the X server (the server died or was killed) end the
// program with one line on standard error and exit code 1. Xlib keeps one handler
// for the whole process and each toolkit sets its own when it connects, so this is
// called again after every connection is made.
void ReportLostDisplay();

}  // namespace platform_linux
