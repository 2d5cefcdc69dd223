// offscreen_show.h -- the show driven without a window: the live show's own start-up and
// frame step (show/show.h) on the headless platform's offscreen context, with clocks that
// are set rather than read. The performance counter counts what the driver says, and the
// music position is a decode stream's, set before each frame. The capture tool, the
// benchmarks and the tests that draw the whole show start it here.
#pragma once

#include <cstdint>
#include <string>

#include "audio/music.h"
#include "show/show.h"

namespace offscreen_show {

struct Setup {
  int width = 800;
  int height = 600;
  // The performance counter's rate; a frame's counter is given in these ticks.
  int64_t ticksPerSecond = 1'000'000;
  std::string musicFile;
  WarmUp warmUp = WarmUp::kSkip;
  // The program named in what is said about the music (a cut file, say).
  const char* program = kShowProgram;
};

// Opens an offscreen context of the setup's size with the show's 4:3 picture in it
// (between black bars for another shape, as a window of that shape shows it), starts
// the counter at zero, runs the show's start-up, then opens the music as a decode
// stream. False, with the reason, when the show would stop there; Stop() releases
// whatever was made either way.
bool Start(const Setup& setup, std::string& error);

// One frame of the show's frame step with the counter at `ticks` and the music at
// `musicSeconds`. A frame out of sight writes a single pixel: it is drawn only for the
// state it hands on to the next frames.
void RunFrame(int64_t ticks, double musicSeconds, bool outOfSight = false);

// Releases the show, the music and the context; safe after a failed Start.
void Stop();

}  // namespace offscreen_show
