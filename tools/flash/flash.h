// flash.h -- screening frames for flashes that can set off photosensitive seizures, the
// way broadcasters screen pictures: relative luminance from linear sRGB, the screen cut
// into 10 x 10 blocks, a one-second window sliding frame by frame. A flash is a pair of
// opposing changes of at least 0.1 in luminance where the darker state is below 0.8, or
// a pair of changes to and from saturated red; more than 3 flashes in a second over a
// quarter of the screen or more fails. Stands on nothing but the standard library.
#pragma once

#include <cstdint>
#include <deque>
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
  bool Add(double value);

 private:
  double minChange_;
  double darkerBelow_;
  bool started_ = false;
  int direction_ = 0;  // +1 after a rise, -1 after a fall, 0 before the first
  double high_ = 0.0;
  double low_ = 0.0;
};

// The transitions of one region over the last second of frames.
class Region {
 public:
  Region(double minChange, double darkerBelow) : counter_(minChange, darkerBelow) {}
  // Adds frame `frame`'s value and forgets transitions older than `window` frames.
  void Add(double value, long long frame, int window);
  // Flashes (two transitions each) in the window ending at the last frame added.
  double Flashes() const { return static_cast<double>(transitions_.size()) / 2.0; }

 private:
  TransitionCounter counter_;
  std::deque<long long> transitions_;
};

// What one whole second of frames (second s holds frames s x fps to (s + 1) x fps - 1)
// showed at its worst.
struct Second {
  long long second = 0;
  // The most flashes in a one-second window ending in this second that a quarter of
  // the screen or more went through: general, and saturated red.
  double general = 0.0;
  double red = 0.0;
  // The whole frame's own flashes and luminance range: a summary for the eye, not a
  // verdict (a whole-frame mean cannot tell a faint flash over all the screen from a
  // strong one over a corner).
  double wholeFrame = 0.0;
  double minLuminance = 1.0;
  double maxLuminance = 0.0;
  bool Fails() const { return general > kMaxFlashesPerSecond || red > kMaxFlashesPerSecond; }
};

struct Report {
  std::vector<Second> seconds;
  long long frames = 0;
  double worstGeneral = 0.0;
  double worstRed = 0.0;
  long long worstGeneralFrame = -1;
  long long worstRedFrame = -1;
  std::vector<long long> failingSeconds;
  bool Passed() const { return failingSeconds.empty(); }
};

// Frames in, one at a time, in order; the report at any moment. Frames are top-down
// RGB, 3 bytes a pixel, rows packed. All storage is sized at construction.
class Analysis {
 public:
  // The first frame is frame `firstFrame` of the show (frame n at n / fps seconds).
  Analysis(int width, int height, int fps, long long firstFrame = 0);
  void AddFrame(const uint8_t* rgb);
  const Report& Result() const { return report_; }

 private:
  // The smallest flash count reached by regions that cover a quarter of the screen.
  double QuarterScreenFlashes(const std::vector<Region>& regions);

  int width_;
  int height_;
  int fps_;
  long long frame_;
  std::vector<int> blockOfColumn_;
  std::vector<int> blockOfRow_;
  std::vector<double> area_;  // each block's share of the screen
  std::vector<double> sums_;  // R, G, B per block, linear, summed over a frame
  std::vector<Region> general_;
  std::vector<Region> red_;
  Region wholeFrame_;
  std::vector<std::pair<double, double>> ranked_;
  Report report_;
};

}  // namespace flash
