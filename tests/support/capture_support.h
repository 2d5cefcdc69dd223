// capture_support.h -- what the capture and visual tests share: a test track with a
// steady bass kick, written at test time, and runs of the kv2005-capture program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace capture_test {

// A mono Ogg Vorbis track at 44100 Hz: a 43 Hz kick on every beat at 140 beats per
// minute (the beat probe's band), starting at 0 s. A frame 0.1 s after a beat reads
// the kick above the probe's threshold; a frame on the beat reads the last kick's
// faded tail below it.
bool WriteKickTrack(const std::string& path, double seconds);

// Hostile variants of a written track, for the capture's distrust of what a file
// declares. Each rewrites one field and the CRC of its Ogg page.
// The granule position of the last page: the length the file claims.
bool ForgeLastGranule(const std::string& path, uint64_t granule);
// The sample rate in the Vorbis identification header.
bool ForgeSampleRate(const std::string& path, uint32_t rate);
// A run of zeros after the track (left sparse), then a page of another stream: the
// track's last page with another serial number.
bool AppendForeignPageAfterZeros(const std::string& path, uint64_t zeros);

struct RunResult {
  int exitCode = -1;  // 128 + signal when a signal ended it
  std::string out;
  std::string err;
};

// Runs the capture program with these arguments; `environment` entries NAME=VALUE
// replace or add variables.
RunResult RunCapture(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment = {});
// The same for another build of the capture program (the one over our GL 1.x subset).
RunResult RunCaptureProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment = {});
// The same without waiting: standard error goes to errPath.
pid_t StartCapture(const std::vector<std::string>& arguments, const std::string& errPath,
                   const std::vector<std::string>& environment = {});
// The capture program these functions run.
std::string CaptureProgram();
int WaitForExit(pid_t child);

// A fresh folder for this test process, removed when the process ends.
std::string MakeTempFolder();
// The entries of a folder, sorted, hidden ones included.
std::vector<std::string> ListFolder(const std::string& folder);
std::string ReadFile(const std::string& path);

}  // namespace capture_test
