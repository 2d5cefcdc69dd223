// capture_support.h -- what the capture and visual tests share: a test track with a
// steady bass kick, written at test time, and runs of the kv2005-capture program.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace capture_test {

// A mono Ogg Vorbis track at 44100 Hz: a 43 Hz kick on every beat at 140 beats per
// minute (the beat probe's band), starting at 0 s. A frame 0.1 s after a beat reads
// the kick above the probe's threshold; a frame on the beat reads the last kick's
// faded tail below it.
bool WriteKickTrack(const std::string& path, double seconds);

struct RunResult {
  int exitCode = -1;  // 128 + signal when a signal ended it
  std::string out;
  std::string err;
};

// Runs the capture program with these arguments; `environment` entries NAME=VALUE
// replace or add variables.
RunResult RunCapture(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment = {});
// The same without waiting: standard error goes to errPath.
pid_t StartCapture(const std::vector<std::string>& arguments, const std::string& errPath);
int WaitForExit(pid_t child);

// A fresh folder for this test process, removed when the process ends.
std::string MakeTempFolder();
// The entries of a folder, sorted, hidden ones included.
std::vector<std::string> ListFolder(const std::string& folder);
std::string ReadFile(const std::string& path);

}  // namespace capture_test
