// options.h -- the capture program's command line: what to draw (size, frame rate,
// range or stills, music file) and where it goes (PNG folder, MP4 file).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

// Measured at 800x600 on 2 cores: veryfast costs half of medium's encoding work and
// keeps pace with the drawing; at the same CRF the slower presets gave files of the
// same size with SSIM higher by 0.001-0.002. ultrafast and superfast make files
// 1.4-2.6 times larger.
inline constexpr const char* kDefaultPreset = "veryfast";
// Visually lossless on the show's frames.
inline constexpr const char* kDefaultCrf = "18";

// Frames per second as a ratio of whole numbers in lowest terms (60000/1001, 60/1):
// frame n shows time n x den / num, reckoned in integers so that no frame drifts.
struct FrameRate {
  int num = 60;
  int den = 1;
  // Frame n's time, from one division of exact integers.
  double Seconds(long long frame) const;
  // The rate as ffmpeg and the user write it: "60" or "60000/1001".
  std::string Text() const;
  // Frames per second, rounded: the one-second window of the flash screening.
  int Rounded() const;
  double Value() const { return static_cast<double>(num) / den; }
};

// A party's rules for the videos of its entries, as --target names them.
struct Target {
  const char* name;
  int width;
  int height;
  FrameRate rate;
  const char* profile;  // x264's name
  const char* level;    // as x264 takes it
  // Level limits: macroblocks in a frame and a second, video bit rate in kbit/s.
  int maxFrameBlocks;
  long long maxBlockRate;
  int maxKbits;
  // The video's bit rate at 1920x1080 when the rules ask for one, kbit/s (0: CRF), and
  // the least the rules allow at 1280x720 and above.
  int fullHdKbits;
  int hdKbits;
};

// The known targets, and the one named so (null when there is none).
const std::vector<Target>& Targets();
const Target* FindTarget(std::string_view name);
// "assembly, revision".
std::string TargetNames();

struct Options {
  int width = 800;
  int height = 600;
  FrameRate fps;
  double from = 0.0;
  std::optional<double> to;  // default: the track's end plus kTailSeconds
  std::string pngFolder;     // empty: no PNG frames
  std::string videoFile;     // empty: no video
  std::vector<double> stills;
  std::string flashTable;               // empty: no flash screening
  std::string musicFile;                // --music, else DefaultMusicFile()
  std::string preset = kDefaultPreset;  // x264's speed against size
  std::string crf = kDefaultCrf;        // x264's quality, lower is better
  const Target* target = nullptr;       // --target: a party's profile
  bool crfGiven = false;                // --crf wins over the target's bit rate
  bool printRange = false;              // --print-range: the plan only, nothing drawn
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
