// stop.h -- SIGINT, SIGTERM and SIGHUP ask the capture to stop. The handler only sets a
// flag; every wait in the capture is bounded and looks at it, so a stop is honoured
// within a fraction of a second whichever thread the kernel delivered the signal to.
#pragma once

namespace capture {

// Installs the handlers; SIGPIPE is ignored, so a closed ffmpeg is a write error.
void InstallStopHandlers();
// Whether a stop was asked.
bool StopRequested();

// The longest a wait goes without looking at the stop flag.
inline constexpr int kStopPollMilliseconds = 50;

}  // namespace capture
