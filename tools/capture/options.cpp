// options.cpp -- the capture program's command line.
#include "tools/capture/options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string_view>

namespace capture {

namespace {

// Larger images than this are beyond what the software renderer offers.
constexpr int kMaxSide = 8192;
// ParseRate compares the numerator against this times the denominator, so a ratio such as
// 60000/1001 is bounded without a division.
constexpr int kMaxFps = 1000;
// x264's presets, fastest first.
constexpr std::array<std::string_view, 10> kPresets{"ultrafast", "superfast", "veryfast", "faster",
                                                    "fast",      "medium",    "slow",     "slower",
                                                    "veryslow",  "placebo"};
// x264's constant rate factor runs from 0 (lossless) to 51 at 8 bits.
constexpr double kMaxCrf = 51.0;

// Plain decimal seconds: digits, and a point with digits after it, nothing else (no
// sign, space, exponent or hexadecimal), so that a time reads the same everywhere and
// names a still one way.
bool ParseSeconds(std::string_view text, double& value) {
  // Splits at the first point, so a second point lands in the fraction and fails its digit check:
  // "1.2.3" gives whole "1" and fraction "2.3"; "5." and ".5" each leave one part empty and fail.
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    // At most 32 digits a part keeps the text handed to strtod short.
    return !part.empty() && part.size() <= 32 &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(whole) || (point != std::string_view::npos && !digits(fraction))) return false;
  // The view is copied into a string because strtod needs a terminated buffer.
  value = std::strtod(std::string(text).c_str(), nullptr);
  return std::isfinite(value) && value <= kMaxSeconds;
}

// At most six digits keeps the running value at or below 999999, well within int; leading zeros
// are accepted ("007" gives 7) and 0 is refused.
bool ParseCount(std::string_view text, int limit, int& value) {
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= limit;
}

// A whole number (60) or a ratio of two (60000/1001) from 1 to kMaxFps frames a second,
// kept in lowest terms.
bool ParseRate(std::string_view text, FrameRate& rate) {
  // Text before the slash is the numerator; with no slash the whole text is, and the denominator
  // stays 1.
  const size_t slash = text.find('/');
  int num = 0;
  int den = 1;
  constexpr int kMaxTerm = 999999;
  if (!ParseCount(text.substr(0, slash), kMaxTerm, num)) return false;
  if (slash != std::string_view::npos && !ParseCount(text.substr(slash + 1), kMaxTerm, den)) {
    return false;
  }
  // num < den refuses rates below one frame a second; the upper bound is computed in long long so
  // 1000 x 999999 cannot overflow.
  if (num < den || num > static_cast<long long>(kMaxFps) * den) return false;
  // Reduces to lowest terms: 120/2 becomes 60/1, while 60000/1001 is already reduced.
  const int common = std::gcd(num, den);
  rate = FrameRate{num / common, den / common};
  return true;
}

bool ParseSize(std::string_view text, int& width, int& height) {
  // Splits at the first lowercase 'x' only: "800X600" has none and fails, and "800x600x2" leaves
  // "600x2" as the height, which fails its digit check.
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  return ParseCount(text.substr(0, x), kMaxSide, width) &&
         ParseCount(text.substr(x + 1), kMaxSide, height);
}

// A time given twice is one still: they would be the same file.
bool ParseStills(std::string_view text, std::vector<double>& stills) {
  // Items are split at commas, so an empty item (a trailing or doubled comma) fails the whole
  // list; times are de-duplicated by file name, so 13.5 and 13.50 both name 13.500.png and only
  // the first is kept.
  stills.clear();
  std::vector<std::string> names;
  while (true) {
    const size_t comma = text.find(',');
    double seconds = 0.0;
    if (!ParseSeconds(text.substr(0, comma), seconds)) return false;
    const std::string name = StillFileName(seconds);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
      stills.push_back(seconds);
    }
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// Only the text's shape and upper bound are checked here: "18." and ".5" are refused, "0" and "51"
// pass, and the caller keeps the text itself as o.crf.
bool ParseCrf(const std::string& text) {
  // Digits and at most one point, so "1e1" or " 18" do not slip through strtod.
  if (text.empty() || text.size() > 8 || text.front() == '.' || text.back() == '.') return false;
  if (std::count(text.begin(), text.end(), '.') > 1) return false;
  if (!std::all_of(text.begin(), text.end(),
                   [](char c) { return c == '.' || (c >= '0' && c <= '9'); })) {
    return false;
  }
  return std::strtod(text.c_str(), nullptr) <= kMaxCrf;
}

}  // namespace

// Walks the arguments once and returns at the first error with its text in parsed.error; an option
// given twice keeps its last value, and the cross-checks after the loop make the order of options
// irrelevant.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  bool fromGiven = false;
  bool encodingGiven = false;
  bool sizeGiven = false;
  bool fpsGiven = false;
  // Stores the message and returns a copy of parsed, so every failing path looks the same to main.
  auto fail = [&](std::string text) {
    parsed.error = std::move(text);
    return parsed;
  };

  for (size_t i = 0; i < arguments.size(); ++i) {
    // The view refers into arguments[i], which outlives this iteration.
    std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      o.help = true;
      return parsed;
    }
    if (argument == "--version") {
      o.version = true;
      return parsed;
    }
    // A bare value or a single-dash option other than -h is refused here.
    if (!argument.starts_with("--")) return fail("unexpected argument '" + arguments[i] + "'");

    // Both "--name value" and "--name=value".
    std::string_view name = argument;
    std::string value;
    bool hasValue = false;
    // Only the first '=' splits, so "--png=a=b" names the folder "a=b"; "--png=" gives an empty
    // value, which the options that need a non-empty value refuse.
    if (const size_t equals = argument.find('='); equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = std::string(argument.substr(equals + 1));
      hasValue = true;
    }
    const std::string option(name);
    // The next argument is taken as the value even when it starts with "--": "--png --video" makes
    // "--video" the folder.
    auto takeValue = [&]() {
      if (hasValue) return true;
      if (i + 1 >= arguments.size()) return false;
      value = arguments[++i];
      return true;
    };

    // The *Given flags record explicit choices so that a later --target fills in only what was not
    // given.
    if (name == "--size") {
      if (!takeValue()) return fail("--size needs a value such as 800x600");
      if (!ParseSize(value, o.width, o.height)) {
        return fail("--size '" + value + "' is not WIDTHxHEIGHT with sides from 1 to " +
                    std::to_string(kMaxSide));
      }
      sizeGiven = true;
    } else if (name == "--fps") {
      if (!takeValue()) return fail("--fps needs a value");
      if (!ParseRate(value, o.fps)) {
        return fail("--fps '" + value + "' is not a rate from 1 to " + std::to_string(kMaxFps) +
                    " frames a second, whole (60) or a ratio of whole numbers (60000/1001)");
      }
      fpsGiven = true;
    } else if (name == "--target") {
      if (!takeValue()) return fail("--target needs a party's name: " + TargetNames());
      o.target = FindTarget(value);
      if (o.target == nullptr) {
        return fail("--target '" + value + "' is not a known party; known: " + TargetNames());
      }
    } else if (name == "--from" || name == "--to") {
      if (!takeValue()) return fail(option + " needs a time in seconds");
      double seconds = 0.0;
      if (!ParseSeconds(value, seconds)) {
        return fail(option + " '" + value + "' is not a time in seconds (0 or more)");
      }
      // o.to stays unset unless given; o.from keeps its default otherwise.
      if (name == "--from") {
        o.from = seconds;
        fromGiven = true;
      } else {
        o.to = seconds;
      }
    } else if (name == "--png") {
      if (!takeValue() || value.empty()) return fail("--png needs a folder");
      o.pngFolder = value;
    } else if (name == "--video") {
      if (!takeValue() || value.empty()) return fail("--video needs a file name");
      o.videoFile = value;
    } else if (name == "--stills") {
      if (!takeValue()) return fail("--stills needs times in seconds, such as 13.5,45.5");
      if (!ParseStills(value, o.stills)) {
        return fail("--stills '" + value + "' is not a list of times in seconds such as 13.5,45.5");
      }
    } else if (name == "--preset") {
      if (!takeValue()) return fail("--preset needs an x264 preset name such as veryfast");
      if (std::find(kPresets.begin(), kPresets.end(), value) == kPresets.end()) {
        return fail("--preset '" + value + "' is not one of ultrafast, superfast, veryfast, " +
                    "faster, fast, medium, slow, slower, veryslow, placebo");
      }
      o.preset = value;
      encodingGiven = true;
    } else if (name == "--crf") {
      if (!takeValue()) return fail("--crf needs a number from 0 to 51");
      if (!ParseCrf(value)) return fail("--crf '" + value + "' is not a number from 0 to 51");
      o.crf = value;
      o.crfGiven = true;
      encodingGiven = true;
    } else if (name == "--print-range") {
      // Only the "=value" form can attach a value to this flag; "--help=x" is not an exact match
      // above and ends as an unknown option.
      if (hasValue) return fail("--print-range takes no value");
      o.printRange = true;
    } else if (name == "--flash") {
      if (!takeValue() || value.empty()) return fail("--flash needs a file name for its table");
      o.flashTable = value;
    } else if (name == "--music") {
      if (!takeValue() || value.empty()) return fail("--music needs a file name");
      o.musicFile = value;
    } else {
      return fail("unknown option '" + option + "'");
    }
  }

  // Stills write single frames, so every option that concerns a range or another output is refused
  // with them.
  if (!o.stills.empty()) {
    if (o.printRange) return fail("--print-range prints a range: give no --stills");
    if (o.pngFolder.empty()) return fail("--stills writes into the --png folder: give --png DIR");
    if (!o.videoFile.empty()) return fail("--stills and --video do not go together");
    if (fromGiven || o.to) return fail("--stills takes no --from or --to");
    if (!o.flashTable.empty()) return fail("--stills and --flash do not go together");
  } else if (o.pngFolder.empty() && o.videoFile.empty() && o.flashTable.empty() && !o.printRange) {
    return fail("nothing to write: give --png DIR, --video FILE.mp4, --flash FILE, or more");
  }
  // --preset and --crf only reach the video encoder, so they need --video.
  if (encodingGiven && o.videoFile.empty()) {
    return fail("--preset and --crf set the video encoder: give --video FILE.mp4");
  }
  // A target is accepted only with --video or --print-range.
  if (o.target != nullptr) {
    if (o.videoFile.empty() && !o.printRange)
      return fail("--target sets the video: give --video FILE.mp4");
    // What is given explicitly wins; the rest comes from the party's rules.
    if (!sizeGiven) {
      o.width = o.target->width;
      o.height = o.target->height;
    }
    if (!fpsGiven) o.fps = o.target->rate;
    // The level is a promise to the party's player: a size or rate past it is refused
    // rather than written under a level it breaks. H.264 counts 16x16 blocks of the
    // even-sided frame.
    const long long blocks =
        static_cast<long long>((o.width + 15) / 16) * static_cast<long long>((o.height + 15) / 16);
    // The rate limit is compared cross-multiplied by the denominator, so a fractional rate needs
    // no division.
    if (blocks > o.target->maxFrameBlocks ||
        blocks * o.fps.num > o.target->maxBlockRate * o.fps.den) {
      return fail("--size " + std::to_string(o.width) + "x" + std::to_string(o.height) +
                  " at --fps " + o.fps.Text() + " is past H.264 level " + o.target->level +
                  ", which --target " + o.target->name + " asks for");
    }
  }
  // Checked after the target so a range is refused whatever set it; with no --from the start is
  // the default.
  if (o.to && *o.to <= o.from) return fail("--to must lie after --from");
  // The default music is resolved only when --music was not given.
  if (o.musicFile.empty()) o.musicFile = DefaultMusicFile();
  return parsed;
}

// At 60000/1001, frame 60 gives 60 x 1001 / 60000 = 1.001 s.
double FrameRate::Seconds(long long frame) const {
  // Exact in integers up to 9.2e18: the division rounds once, whatever the frame.
  return static_cast<double>(frame * den) / num;
}

// "60" for a whole rate, "60000/1001" for a ratio.
std::string FrameRate::Text() const {
  return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

// Rounds half up and never gives less than 1: 60000/1001 gives (60000 + 500) / 1001 = 60, and
// 24000/1001 gives 24.
int FrameRate::Rounded() const { return std::max(1, (num + den / 2) / den); }

// The table is built once, on the first call, and never changes, so pointers from FindTarget stay
// valid for the whole process.
const std::vector<Target>& Targets() {
  // clang-format off
  static const std::vector<Target> targets{
      // Main at 4.1: 8192 blocks a frame, 245760 a second, 50 Mbit/s. The rules ask for
      // 6 Mbit/s or more at 1080p and 3 or more at 720p; a constant rate a third above
      // keeps every stretch of the show above them.
      {"assembly", 1920, 1080, {30, 1}, "main", "4.1", 8192, 245760, 50000, 8000, 4000},
      // High at 4.2: 8704 blocks a frame, 522240 a second, 62.5 Mbit/s.
      {"revision", 1920, 1080, {60, 1}, "high", "4.2", 8704, 522240, 62500, 0, 0},
  };
  // clang-format on
  return targets;
}

// Exact, case-sensitive match on the name; an unknown name gives nullptr.
const Target* FindTarget(std::string_view name) {
  for (const Target& target : Targets()) {
    if (name == target.name) return &target;
  }
  return nullptr;
}

// Comma-separated names in table order, "assembly, revision".
std::string TargetNames() {
  std::string names;
  for (const Target& target : Targets())
    names += (names.empty() ? "" : ", ") + std::string(target.name);
  return names;
}

// Tries the copy in the working folder first, then the installed path when one is compiled in, and
// otherwise returns the local path whether or not it exists; the error_code form of exists does
// not throw, and an error counts as absent.
std::string DefaultMusicFile() {
  constexpr const char* kLocal = "datas/kv2005-4.ogg";
  std::error_code error;
  if (std::filesystem::exists(kLocal, error)) return kLocal;
#ifdef KV2005_INSTALLED_MUSIC
  if (std::filesystem::exists(KV2005_INSTALLED_MUSIC, error)) return KV2005_INSTALLED_MUSIC;
#endif
  return kLocal;
}

// A raw string literal, returned as is and written to standard output by main.
const char* HelpText() {
  return R"(Usage: kv2005-capture [OPTIONS]

Draws the show without a window, frame by frame at a fixed frame rate, exactly as
the live show draws it, and writes the frames as PNG files or an MP4 video with
the music. Output paths are relative to the working folder.

  --size WxH      frame size in pixels (default 800x600); a frame of another
                  shape than 4:3 shows the picture between black bars
  --fps N         frames per second, a whole number or a ratio of two such as
                  60000/1001, 30000/1001 or 24000/1001 (default 60); the video
                  says the same rate
  --from S        first music time in seconds (default 0)
  --to S          end of the range in seconds, not included (default: where the
                  music's decoded audio ends, plus 10 s)
  --png DIR       write the frames to DIR as NNNNNN.png, numbered from the start of
                  the music (frame N shows time N / fps, reckoned exactly: N x 1001 /
                  60000 at 60000/1001); DIR is made if missing
  --video FILE    write an MP4 video (H.264, yuv420p, AAC) with the music of the
                  range; needs ffmpeg on the PATH; an odd side gets one black line
  --preset NAME   x264's speed against quality and size (default veryfast):
                  ultrafast, superfast, veryfast, faster, fast, medium, slow,
                  slower, veryslow, placebo; past veryfast a preset gives a little
                  better picture for the size at one and a half times the
                  encoding work or more
  --crf N         x264's quality from 0 (lossless) to 51 (default 18, hard to tell
                  from the frames); 6 more gives about half the size
  --target NAME   the video a party's rules ask for (needs --video); --size,
                  --fps and --crf given as well win, within the level:
    assembly      1920x1080 at 30 fps, H.264 Main profile at level 4.1, a
                  constant 8 Mbit/s (by the pixels at another size, at least
                  4 Mbit/s; --crf's quality instead when given), AAC at
                  192 kbit/s, stereo, 48 kHz
    revision      1920x1080 at 60 fps, H.264 High profile at level 4.2, the
                  quality of --crf (default 18), AAC at 192 kbit/s, stereo,
                  48 kHz
  --stills T,...  write single frames into the --png folder instead of a range,
                  named by their time with three decimals (45.5 gives 45.500.png);
                  each is the frame of a full capture at this frame rate nearest
                  to T
  --flash FILE    screen the range's frames for flashing as they are drawn
                  (relative luminance and saturated red, a one-second window
                  sliding frame by frame, the flashing area measured over 10x10
                  blocks and by the pixels changed since the frame before, the
                  worse deciding): more than 3 flashes a second over a quarter
                  of the screen fails, so do 2 to 3 a second for more than 4 s
                  of any 5, and regular stripes of five light-dark pairs or
                  more over a quarter of the screen for half a second; writes a
                  table of the seconds to FILE and a verdict line for each
                  rule to standard error
  --music FILE    the music (default datas/kv2005-4.ogg in the working folder if
                  it is there, else the installed music)
  --print-range   print the range's first frame, the frame after its last and
                  the rate ("0 13200 60 1"), then the music file on a line of
                  its own, and draw nothing: what a script needs to cut the
                  range into pieces
  --help          this text
  --version       the program's version

Times are plain decimal seconds (13.5, 20). The animation state a frame depends on
is built up frame by frame from time 0, so a late --from or still first runs the
earlier frames without saving them. Outputs appear only once complete: an
interrupted or failed capture leaves nothing behind, not even the folders it made,
and every file it would have replaced stays as it was (the flash table too). The
hidden staging folders of a capture that was killed are removed by the next one.
Frames, the video and the table replace only a regular file the user may write;
none may be the music or another output, however the path is spelled. Music that
ends before the frames that need it (a file cut while read) fails the capture.
The closing line gives the frames saved per second over the whole run and what
that is against real time (1.00x: a minute of show took a minute).

Exit codes: 0 done, 1 failed (music cut short among the reasons: no pass), 2 bad
arguments (an output that is the music, another output or a frame among them),
3 the frames fail the flash screening, 130 interrupted.
)";
}

// KV2005_VERSION must be a string literal macro, joined to the text at compile time.
const char* VersionText() { return "kv2005-capture " KV2005_VERSION "\n"; }

// Three decimals name a still, so 45.5 gives "45.500.png"; ParseStills uses this same name to drop
// duplicate times.
std::string StillFileName(double seconds) {
  char name[64];
  std::snprintf(name, sizeof name, "%.3f.png", seconds);
  return name;
}

// Six digits, zero-padded; a larger frame number just grows wider, so 1234567 gives "1234567.png".
std::string FrameFileName(long long frame) {
  char name[64];
  std::snprintf(name, sizeof name, "%06lld.png", frame);
  return name;
}

}  // namespace capture
