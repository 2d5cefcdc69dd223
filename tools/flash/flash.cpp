// flash.cpp -- the flash screening: per-block luminance and red series, their turning
// points, and the share of the screen that flashes too often.
#include "tools/flash/flash.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace flash {

namespace {

const std::array<double, 256>& LinearTable() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> values{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      values[static_cast<size_t>(i)] =
          c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return values;
  }();
  return table;
}

double Luminance(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

// How far a colour's red stands above its green and blue, when it is a saturated red; 0
// for every other colour.
double RedExcess(double r, double g, double b) {
  const double sum = r + g + b;
  if (sum <= 0.0 || r < kSaturatedRedShare * sum) return 0.0;
  return r - g - b;
}

// No darker-state rule for red: any change to or from saturated red counts.
constexpr double kNoDarkerRule = 1e9;

}  // namespace

double LinearLevel(uint8_t level) { return LinearTable()[level]; }

TransitionCounter::TransitionCounter(double minChange, double darkerBelow)
    : minChange_(minChange), darkerBelow_(darkerBelow) {}

bool TransitionCounter::Add(double value) {
  if (!started_) {
    started_ = true;
    high_ = low_ = value;
    return false;
  }
  // Until the first transition both ways are open.
  if (direction_ >= 0) high_ = std::max(high_, value);
  if (direction_ <= 0) low_ = std::min(low_, value);
  if (direction_ >= 0 && high_ - value >= minChange_ && value < darkerBelow_) {
    direction_ = -1;
    low_ = value;
    return true;
  }
  if (direction_ <= 0 && value - low_ >= minChange_ && low_ < darkerBelow_) {
    direction_ = 1;
    high_ = value;
    return true;
  }
  return false;
}

void Region::Add(double value, long long frame, int window) {
  if (counter_.Add(value)) transitions_.push_back(frame);
  while (!transitions_.empty() && transitions_.front() <= frame - window) transitions_.pop_front();
}

Analysis::Analysis(int width, int height, int fps, long long firstFrame)
    : width_(width),
      height_(height),
      fps_(fps),
      frame_(firstFrame),
      blockOfColumn_(static_cast<size_t>(width)),
      blockOfRow_(static_cast<size_t>(height)),
      area_(kBlocksPerSide * kBlocksPerSide, 0.0),
      sums_(kBlocksPerSide * kBlocksPerSide * 3, 0.0),
      general_(kBlocksPerSide * kBlocksPerSide, Region(kMinLuminanceChange, kDarkerBelow)),
      red_(kBlocksPerSide * kBlocksPerSide, Region(kMinRedChange, kNoDarkerRule)),
      wholeFrame_(kMinLuminanceChange, kDarkerBelow) {
  for (int x = 0; x < width; ++x)
    blockOfColumn_[static_cast<size_t>(x)] = x * kBlocksPerSide / width;
  for (int y = 0; y < height; ++y)
    blockOfRow_[static_cast<size_t>(y)] = y * kBlocksPerSide / height;
  std::array<int, kBlocksPerSide> columns{};
  std::array<int, kBlocksPerSide> rows{};
  for (const int block : blockOfColumn_) ++columns[static_cast<size_t>(block)];
  for (const int block : blockOfRow_) ++rows[static_cast<size_t>(block)];
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  for (int by = 0; by < kBlocksPerSide; ++by) {
    for (int bx = 0; bx < kBlocksPerSide; ++bx) {
      area_[static_cast<size_t>(by * kBlocksPerSide + bx)] =
          static_cast<double>(columns[static_cast<size_t>(bx)]) *
          static_cast<double>(rows[static_cast<size_t>(by)]) / pixels;
    }
  }
  ranked_.reserve(area_.size());
}

void Analysis::AddFrame(const uint8_t* rgb) {
  const std::array<double, 256>& linear = LinearTable();
  std::fill(sums_.begin(), sums_.end(), 0.0);
  for (int y = 0; y < height_; ++y) {
    const uint8_t* row = rgb + static_cast<size_t>(y) * static_cast<size_t>(width_) * 3;
    double* blockRow = sums_.data() + static_cast<size_t>(blockOfRow_[static_cast<size_t>(y)]) *
                                          kBlocksPerSide * 3;
    for (int x = 0; x < width_; ++x) {
      double* sum = blockRow + static_cast<size_t>(blockOfColumn_[static_cast<size_t>(x)]) * 3;
      sum[0] += linear[row[3 * x]];
      sum[1] += linear[row[3 * x + 1]];
      sum[2] += linear[row[3 * x + 2]];
    }
  }
  const double pixels = static_cast<double>(width_) * static_cast<double>(height_);
  double frameLuminance = 0.0;
  for (size_t block = 0; block < area_.size(); ++block) {
    const double count = area_[block] * pixels;
    const double r = sums_[3 * block] / count;
    const double g = sums_[3 * block + 1] / count;
    const double b = sums_[3 * block + 2] / count;
    const double luminance = Luminance(r, g, b);
    frameLuminance += luminance * area_[block];
    general_[block].Add(luminance, frame_, fps_);
    red_[block].Add(RedExcess(r, g, b), frame_, fps_);
  }
  wholeFrame_.Add(frameLuminance, frame_, fps_);

  const double general = QuarterScreenFlashes(general_);
  const double red = QuarterScreenFlashes(red_);
  const long long second = frame_ / fps_;
  if (report_.seconds.empty() || report_.seconds.back().second != second) {
    report_.seconds.push_back(Second{second});
  }
  Second& now = report_.seconds.back();
  const bool failedBefore = now.Fails();
  now.general = std::max(now.general, general);
  now.red = std::max(now.red, red);
  now.wholeFrame = std::max(now.wholeFrame, wholeFrame_.Flashes());
  now.minLuminance = std::min(now.minLuminance, frameLuminance);
  now.maxLuminance = std::max(now.maxLuminance, frameLuminance);
  if (!failedBefore && now.Fails()) report_.failingSeconds.push_back(second);
  if (general > report_.worstGeneral) {
    report_.worstGeneral = general;
    report_.worstGeneralFrame = frame_;
  }
  if (red > report_.worstRed) {
    report_.worstRed = red;
    report_.worstRedFrame = frame_;
  }
  ++report_.frames;
  ++frame_;
}

double Analysis::QuarterScreenFlashes(const std::vector<Region>& regions) {
  std::vector<std::pair<double, double>>& ranked = ranked_;
  ranked.clear();
  for (size_t block = 0; block < regions.size(); ++block) {
    ranked.emplace_back(regions[block].Flashes(), area_[block]);
  }
  std::sort(ranked.begin(), ranked.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  // Blocks rarely split the screen exactly: a hair below a quarter is a quarter.
  double area = 0.0;
  for (const auto& [flashes, share] : ranked) {
    area += share;
    if (area >= kMinFailingArea - 1e-9) return flashes;
  }
  return 0.0;
}

}  // namespace flash
