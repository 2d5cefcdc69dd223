// options.h -- the capture program's command line: what to draw (size, frame rate,
// range or stills, music file) and where it goes (PNG folder, MP4 file).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace capture {

// Measured at 800x600 on 2 cores: veryfast costs half of medium's encoding work and
// keeps pace with the drawing; at the same CRF the slower presets gave files of the
// same size with SSIM higher by 0.001-0.002. ultrafast and superfast make files
// 1.4-2.6 times larger.
inline constexpr const char* kDefaultPreset = "veryfast";
// Visually lossless on the show's frames.
inline constexpr const char* kDefaultCrf = "18";

struct Options {
  int width = 800;
  int height = 600;
  int fps = 60;
  double from = 0.0;
  std::optional<double> to;  // default: the track's end plus kTailSeconds
  std::string pngFolder;     // empty: no PNG frames
  std::string videoFile;     // empty: no video
  std::vector<double> stills;
  std::string flashTable;               // empty: no flash screening
  std::string musicFile;                // --music, else DefaultMusicFile()
  std::string preset = kDefaultPreset;  // x264's speed against size
  std::string crf = kDefaultCrf;        // x264's quality, lower is better
  bool help = false;
  bool version = false;
};

// What --to defaults to past the end of the track: the tunnel stays on screen.
inline constexpr double kTailSeconds = 10.0;
// Far past any track: keeps frame numbers and sample positions in range.
inline constexpr double kMaxSeconds = 24.0 * 3600.0;

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line was understood
};

// Reads the arguments after the program name. Checks them against each other, not
// against the file system; only the default music is looked up there.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

// The music when --music is not given: datas/kv2005-4.ogg under the working directory,
// as the show reads it, else the installed copy if there is one (an installed capture
// runs from anywhere). When neither exists, the working directory's name, which the
// failure message then shows.
std::string DefaultMusicFile();

const char* HelpText();
// "kv2005-capture VERSION" and a line end.
const char* VersionText();

// The name of a still in the PNG folder: the seconds with three decimals.
std::string StillFileName(double seconds);
// The name of frame n of a range capture: the frame number from the music's start.
std::string FrameFileName(long long frame);

}  // namespace capture
