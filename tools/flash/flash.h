// flash.h -- screening frames for flashes and patterns that can set off photosensitive
// seizures, the way broadcasters and game studios screen pictures: relative luminance
// from linear sRGB, a one-second window sliding frame by frame. A flash is a pair of
// opposing changes of at least 0.1 in luminance where the darker state is below 0.8, or
// a pair of changes to and from saturated red. The flashing area is measured two ways,
// and the worse decides: the screen cut into 10 x 10 blocks, and the pixels that changed
// since the frame before. Three rules fail a frame: more than 3 flashes in a second over
// a quarter of the screen or more (the count rule); 2 to 3 flashes a second over a
// quarter of the screen sustained for more than 4 s of any 5 s (the extended rule);
// regular stripes of five light-dark pairs or more, of a flash's contrast, over a
// quarter of the screen for half a second or more (the pattern rule). Stands on nothing
// but the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flash {

inline constexpr int kBlocksPerSide = 10;
// A change in relative luminance (0 to 1) that counts as half a flash...
inline constexpr double kMinLuminanceChange = 0.1;
// ...when the darker of its two states lies below this.
inline constexpr double kDarkerBelow = 0.8;
// Red counts as saturated when it holds this share of R + G + B, in linear light.
inline constexpr double kSaturatedRedShare = 0.8;
// A change in the red excess (R - G - B, linear, of a saturated red) that counts.
inline constexpr double kMinRedChange = 0.1;
inline constexpr double kMaxFlashesPerSecond = 3.0;
inline constexpr double kMinFailingArea = 0.25;
// The extended rule: a frame whose last second held this many flashes or more over a
// quarter of the screen is in the band (2 to 3 a second; above it the count rule has
// failed already, and those frames count too)...
inline constexpr double kBandFlashesPerSecond = 2.0;
// ...and a frame fails when more than this many seconds of the last window were.
inline constexpr double kExtendedWindowSeconds = 5.0;
inline constexpr double kMaxSecondsInBand = 4.0;
// The pattern rule: this many light-dark pairs or more, of the flash's contrast...
inline constexpr int kMinStripePairs = 5;
// ...their period steady from stripe to stripe to within this share (a perspective's
// slow drift passes, the uneven spacing of text and picture detail does not)...
inline constexpr double kStripePeriodTolerance = 0.25;
// ...over a quarter of the screen, held for this long, fail.
inline constexpr double kMinPatternSeconds = 0.5;

// sRGB level 0-255 to linear light, 0 to 1.
double LinearLevel(uint8_t level);

// Where the changes of one measured value turn: a change counts once the value has
// moved by the threshold away from the last extreme, so a slow fade counts like a cut
// and a wobble smaller than the threshold never counts.
class TransitionCounter {
 public:
  // darkerBelow: the lower state of a change must lie below it (1e9 for no such rule).
  TransitionCounter(double minChange, double darkerBelow);
  // True when this value completes a transition.
  bool Add(double value) { return Add(value, value, value); }
  // The same for a value that is not itself a level (a running sum of changes): the
  // darker-state rule is judged on `before` and `after`, the levels of what changed
  // just before and just after this value.
  bool Add(double value, double before, double after);

 private:
  double minChange_;
  double darkerBelow_;
  bool started_ = false;
  int direction_ = 0;  // +1 after a rise, -1 after a fall, 0 before the first
  double high_ = 0.0;
  double low_ = 0.0;
  double lowLevel_ = 0.0;  // the level at the low extreme
};

// The transitions of one measure over the last second of frames, in storage sized at
// construction (a frame completes one transition at most).
class Region {
 public:
  Region(double minChange, double darkerBelow, int window);
  // Adds frame `frame`'s value and forgets transitions older than the window.
  void Add(double value, long long frame);
  void Add(double value, double before, double after, long long frame);
  // Forgets transitions older than the window ending at `frame`, for a frame that
  // brought no value.
  void Expire(long long frame);
  // Flashes (two transitions each) in the window ending at the last frame seen.
  double Flashes() const { return static_cast<double>(count_) / 2.0; }

 private:
  TransitionCounter counter_;
  int window_;
  std::vector<long long> transitions_;  // a ring of the frames that completed one
  size_t first_ = 0;
  size_t count_ = 0;
};

// Regular light-dark stripes along one line of luminance values, fed in order; a span
// that held kMinStripePairs regular pairs or more comes out as it ends.
class StripeScanner {
 public:
  struct Span {
    double from = 0.0;
    double to = 0.0;
  };
  void Begin();
  // The value at position `at` along the line; true when it ended a span of stripes.
  bool Add(float value, int at, Span& ended);
  // The line's end; true when it ended a span of stripes.
  bool End(Span& ended);

 private:
  // A light or dark extreme confirmed at this position (the middle of its plateau).
  bool Extreme(double at, Span& ended);
  bool CloseRun(double end, int extremes, Span& ended) const;

  int direction_ = 0;  // +1 looking for the next light extreme, -1 the next dark, 0 unknown
  bool started_ = false;
  float high_ = 0.0f;
  float low_ = 0.0f;
  int highFirst_ = 0;
  int highLast_ = 0;
  int lowFirst_ = 0;
  int lowLast_ = 0;
  double last_[3] = {0.0, 0.0, 0.0};  // the last extremes' positions, newest first
  int extremes_ = 0;                  // in the current run of regular stripes
  double runStart_ = 0.0;
  double period_ = 0.0;  // the run's last full period (light to light, dark to dark)
};

inline bool StripeScanner::Add(float value, int at, Span& ended) {
  if (!started_) {
    started_ = true;
    high_ = low_ = value;
    highFirst_ = highLast_ = lowFirst_ = lowLast_ = at;
    return false;
  }
  // An extreme's position is the middle of its plateau, so that flat stripes measure
  // their period exactly.
  if (direction_ >= 0) {
    if (value > high_) {
      high_ = value;
      highFirst_ = highLast_ = at;
    } else if (value == high_ && highLast_ == at - 1) {
      highLast_ = at;
    }
  }
  if (direction_ <= 0) {
    if (value < low_) {
      low_ = value;
      lowFirst_ = lowLast_ = at;
    } else if (value == low_ && lowLast_ == at - 1) {
      lowLast_ = at;
    }
  }
  // The same contrast as a flash: a step of 0.1 from the extreme, the darker below 0.8.
  if (direction_ >= 0 && high_ - value >= kMinLuminanceChange && value < kDarkerBelow) {
    const bool out = Extreme(0.5 * (highFirst_ + highLast_), ended);
    direction_ = -1;
    low_ = value;
    lowFirst_ = lowLast_ = at;
    return out;
  }
  if (direction_ <= 0 && value - low_ >= kMinLuminanceChange && low_ < kDarkerBelow) {
    const bool out = Extreme(0.5 * (lowFirst_ + lowLast_), ended);
    direction_ = 1;
    high_ = value;
    highFirst_ = highLast_ = at;
    return out;
  }
  return false;
}

// What one whole second of frames (second s holds frames s x fps to (s + 1) x fps - 1)
// showed at its worst.
struct Second {
  long long second = 0;
  // The most flashes in a one-second window ending in this second that a quarter of
  // the screen or more went through, by 10 x 10 blocks: general, and saturated red.
  double general = 0.0;
  double red = 0.0;
  // The whole frame's own flashes and luminance range: a summary for the eye, not a
  // verdict (a whole-frame mean cannot tell a faint flash over all the screen from a
  // strong one over a corner).
  double wholeFrame = 0.0;
  double minLuminance = 1.0;
  double maxLuminance = 0.0;
  // The flashes a second of the pixels that changed since the frame before, the
  // brightened and the darkened each counted when they were a quarter of the screen or
  // more: the second area measure.
  double difference = 0.0;
  // The most seconds of the last five in the band (2 flashes a second or more over a
  // quarter of the screen, by either measure, general or red).
  double extended = 0.0;
  // The largest share of the screen that held regular stripes in every frame of the
  // last half second.
  double pattern = 0.0;
  bool FailsCount() const {
    return general > kMaxFlashesPerSecond || red > kMaxFlashesPerSecond ||
           difference > kMaxFlashesPerSecond;
  }
  bool FailsExtended() const { return extended > kMaxSecondsInBand; }
  bool FailsPattern() const { return pattern >= kMinFailingArea - 1e-9; }
  bool Fails() const { return FailsCount() || FailsExtended() || FailsPattern(); }
};

struct Report {
  std::vector<Second> seconds;
  long long frames = 0;
  double worstGeneral = 0.0;  // by blocks
  double worstRed = 0.0;
  double worstDifference = 0.0;
  double worstExtended = 0.0;
  double worstPattern = 0.0;
  long long worstGeneralFrame = -1;
  long long worstRedFrame = -1;
  long long worstDifferenceFrame = -1;
  long long worstExtendedFrame = -1;
  long long worstPatternFrame = -1;
  // The seconds that fail a rule, and those that fail any.
  std::vector<long long> countFailingSeconds;
  std::vector<long long> extendedFailingSeconds;
  std::vector<long long> patternFailingSeconds;
  std::vector<long long> failingSeconds;
  bool Passed() const { return failingSeconds.empty(); }
};

// Frames in, one at a time, in order; the report at any moment. Frames are top-down
// RGB, 3 bytes a pixel, rows packed, at least 1 x 1. All storage is sized at
// construction but the report's one line a second.
class Analysis {
 public:
  // The first frame is frame `firstFrame` of the show (frame n at n / fps seconds).
  // A rate that is not whole is fps / per (60000 / 1001): the one-second windows are
  // the rate rounded in frames, and seconds are reckoned from the exact rate.
  Analysis(int width, int height, int fps, long long firstFrame = 0, int per = 1);
  void AddFrame(const uint8_t* rgb);
  const Report& Result() const { return report_; }

 private:
  // The smallest flash count reached by regions that cover a quarter of the screen.
  double QuarterScreenFlashes(const std::vector<Region>& regions);
  // Pixels that changed one way since the frame before: how many, their changes and
  // their levels before, summed.
  struct Changes {
    double pixels = 0.0;
    double change = 0.0;
    double before = 0.0;
    void Add(double p, double c, double b) {
      pixels += p;
      change += c;
      before += b;
    }
    void Add(const Changes& other) { Add(other.pixels, other.change, other.before); }
  };
  // Feeds this frame's changes to the difference measure.
  void AddDifference(const Changes& brightened, const Changes& darkened);
  // The share of the screen the stripe scans marked in this frame.
  double StripedShare();

  int width_;
  int height_;
  int fps_;  // frames in a one-second window
  long long rateNum_;
  long long rateDen_;
  long long frame_;
  long long seen_ = 0;
  int blocksAcross_;  // fewer than 10 on a frame narrower or shorter than 10 pixels
  int blocksDown_;
  std::vector<int> blockEdges_;  // the first column of each block, then the width
  std::vector<int> blockOfRow_;
  std::vector<double> area_;  // each block's share of the screen
  std::vector<double> sums_;  // R, G, B per block, linear, summed over a frame
  std::vector<Region> general_;
  std::vector<Region> red_;
  Region wholeFrame_;
  std::vector<std::pair<double, double>> ranked_;
  // The frame difference: each pixel's luminance in this frame and the one before, and
  // the running sum of the changing area's mean change.
  std::vector<float> luminance_;
  std::vector<float> previous_;
  Region difference_;
  double changeSum_ = 0.0;
  // The extended rule: which of the last five seconds' frames were in the band.
  std::vector<uint8_t> inBand_;
  int framesInBand_ = 0;
  // The pattern rule: rows and columns scanned every step_ pixels; each marks the cells
  // (step_ x step_ pixels) its stripes cross; the striped share of the last half second.
  int step_;
  int cellsAcross_;
  int cellsDown_;
  std::vector<uint8_t> cells_;
  StripeScanner rowScanner_;
  std::vector<StripeScanner> columnScanners_;
  std::vector<double> striped_;
  Report report_;
};

}  // namespace flash
