// capture.h -- the show drawn offline: the live show's own start-up, timeline and
// scenes on an offscreen context, clocked by frame number instead of the performance
// counter and by a decode-only music stream instead of the sound card.
#pragma once

#include "tools/capture/options.h"

namespace capture {

// Exit codes of the capture program.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitFlashing = 3;
inline constexpr int kExitInterrupted = 130;

// The live show's first frame sees the loading time in animSeconds and FrameDelta;
// the capture stands in this much for it (about what loading the textures takes).
inline constexpr double kStartUpSeconds = 0.25;

// The start-up time in whole frames, at least one.
long long StartUpFrames(const FrameRate& fps);
// The first frame at or after this time, on the grid of frame n at n x den / num seconds.
long long FirstFrameAtOrAfter(double seconds, const FrameRate& fps);
// The frame nearest to this time.
long long NearestFrame(double seconds, const FrameRate& fps);

// Draws the frames the options ask for and writes them; errors go to standard
// error. A stop asked (see stop.h) before the outputs begin to go in place removes what
// was written; one asked after lets them finish. Returns one of the exit codes above.
// Runs once per process: the show's state is process-wide.
int RunCapture(const Options& options);

}  // namespace capture
