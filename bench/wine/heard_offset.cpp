// heard_offset.cpp -- a measurement run under Wine: plays a track of short clicks
// through the audio library's Windows output and prints, for each click, the wall
// clock at which the library's heard position reached it. heard_offset.sh records
// what really left the sound server at the same time and compares the two.
//
//   heard_offset.exe TRACK.ogg CLICK-SECONDS...
// prints "click SECONDS heard-at UNIX-SECONDS" for each click, in order.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/audio_library.h"

namespace {

// The system's wall clock, which Wine takes from the host's, in Unix seconds.
double WallSeconds() {
  FILETIME time{};
  GetSystemTimePreciseAsFileTime(&time);
  const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<double>(ticks) / 1e7 - 11644473600.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: heard_offset TRACK.ogg CLICK-SECONDS...\n");
    return 2;
  }
  std::vector<double> clicks;
  for (int i = 2; i < argc; ++i) clicks.push_back(std::atof(argv[i]));
  if (!audio::InitOutput(44100)) {
    std::fprintf(stderr, "no output: %s\n", audio::LastError());
    return 1;
  }
  const uint32_t stream = audio::OpenStream(argv[1]);
  if (stream == 0) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], audio::LastError());
    return 1;
  }
  timeBeginPeriod(1);
  audio::StartOutput();
  audio::PlayStream(stream);
  for (const double click : clicks) {
    for (;;) {
      const double heard = audio::StreamPositionSeconds(stream);
      if (heard >= click) break;
      Sleep(1);
    }
    std::printf("click %.3f heard-at %.6f\n", click, WallSeconds());
    std::fflush(stdout);
  }
  Sleep(500);
  timeEndPeriod(1);
  audio::StopOutput();
  audio::FreeAudio();
  return 0;
}
