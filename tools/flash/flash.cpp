// flash.cpp -- the flash screening: per-block luminance and red series and the frame's
// changed pixels, their turning points, the share of the screen that flashes too often
// or too long, and the regular stripes along its rows and columns.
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

constexpr double kRedWeight = 0.2126;
constexpr double kGreenWeight = 0.7152;
constexpr double kBlueWeight = 0.0722;

double Luminance(double r, double g, double b) {
  return kRedWeight * r + kGreenWeight * g + kBlueWeight * b;
}

// Each channel's level's share of a pixel's luminance, for the per-pixel pass.
struct LuminanceTables {
  std::array<float, 256> red;
  std::array<float, 256> green;
  std::array<float, 256> blue;
};

const LuminanceTables& PixelLuminance() {
  static const LuminanceTables tables = [] {
    LuminanceTables t{};
    for (size_t i = 0; i < 256; ++i) {
      const double linear = LinearTable()[i];
      t.red[i] = static_cast<float>(kRedWeight * linear);
      t.green[i] = static_cast<float>(kGreenWeight * linear);
      t.blue[i] = static_cast<float>(kBlueWeight * linear);
    }
    return t;
  }();
  return tables;
}

// How far a colour's red stands above its green and blue, when it is a saturated red; 0
// for every other colour.
double RedExcess(double r, double g, double b) {
  const double sum = r + g + b;
  if (sum <= 0.0 || r < kSaturatedRedShare * sum) return 0.0;
  return r - g - b;
}

// No darker-state rule for red: any change to or from saturated red counts. Also the
// level of a start that has none.
constexpr double kNoDarkerRule = 1e9;

// Blocks rarely split the screen exactly: a hair below a share is the share.
constexpr double kShareSlack = 1e-9;

// The stripe scans' spacing: about this many rows and columns of the frame are scanned
// whatever its size, each along its full length.
constexpr int kScannedLines = 100;

}  // namespace

double LinearLevel(uint8_t level) { return LinearTable()[level]; }

TransitionCounter::TransitionCounter(double minChange, double darkerBelow)
    : minChange_(minChange), darkerBelow_(darkerBelow) {}

bool TransitionCounter::Add(double value, double before, double after) {
  if (!started_) {
    started_ = true;
    high_ = low_ = value;
    lowLevel_ = after;
    return false;
  }
  // Until the first transition both ways are open.
  if (direction_ >= 0) high_ = std::max(high_, value);
  if (direction_ <= 0 && value < low_) {
    low_ = value;
    lowLevel_ = after;
  }
  // A fall ends in the darker state; a rise starts from it.
  if (direction_ >= 0 && high_ - value >= minChange_ && after < darkerBelow_) {
    direction_ = -1;
    low_ = value;
    lowLevel_ = after;
    return true;
  }
  if (direction_ <= 0 && value - low_ >= minChange_ && std::min(lowLevel_, before) < darkerBelow_) {
    direction_ = 1;
    high_ = value;
    return true;
  }
  return false;
}

Region::Region(double minChange, double darkerBelow, int window)
    : counter_(minChange, darkerBelow),
      window_(window),
      transitions_(static_cast<size_t>(std::max(window, 1))) {}

void Region::Expire(long long frame) {
  while (count_ > 0 && transitions_[first_] <= frame - window_) {
    first_ = (first_ + 1) % transitions_.size();
    --count_;
  }
}

void Region::Add(double value, long long frame) { Add(value, value, value, frame); }

void Region::Add(double value, double before, double after, long long frame) {
  Expire(frame);
  if (counter_.Add(value, before, after) && count_ < transitions_.size()) {
    transitions_[(first_ + count_) % transitions_.size()] = frame;
    ++count_;
  }
}

void StripeScanner::Begin() {
  started_ = false;
  direction_ = 0;
  extremes_ = 0;
}

bool StripeScanner::End(Span& ended) {
  // The extreme being followed at the line's end is one: it lies a full step of
  // contrast beyond the last.
  bool out = false;
  if (started_ && direction_ > 0) out = Extreme(0.5 * (highFirst_ + highLast_), ended);
  if (started_ && direction_ < 0) out = Extreme(0.5 * (lowFirst_ + lowLast_), ended);
  if (!out) out = CloseRun(last_[0], extremes_, ended);
  Begin();
  return out;
}

bool StripeScanner::Extreme(double at, Span& ended) {
  last_[2] = last_[1];
  last_[1] = last_[0];
  last_[0] = at;
  ++extremes_;
  if (extremes_ == 1) runStart_ = at;
  if (extremes_ < 3) return false;
  const double period = last_[0] - last_[2];
  // A pixel's slack: stripes whose period is no whole number of pixels alternate
  // between the two nearest.
  const bool regular = extremes_ == 3 || std::abs(period - period_) <=
                                             std::max(1.0, kStripePeriodTolerance * period_);
  period_ = period;
  if (regular) return false;
  // The run ended with the extreme before this one; a new one may start two back.
  const bool out = CloseRun(last_[1], extremes_ - 1, ended);
  extremes_ = 3;
  runStart_ = last_[2];
  return out;
}

bool StripeScanner::CloseRun(double end, int extremes, Span& ended) const {
  // Five light stripes with four dark ones between them are five pairs: the ground
  // beyond the last is its dark, however wide.
  if (extremes < 2 * kMinStripePairs - 1) return false;
  // Out to the stripes' edges, half a stripe beyond the outer extremes.
  const double halfStripe = 0.5 * (end - runStart_) / (extremes - 1);
  ended.from = runStart_ - halfStripe;
  ended.to = end + halfStripe;
  return true;
}

Analysis::Analysis(int width, int height, int fps, long long firstFrame, int per)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      fps_(static_cast<int>(
          std::max(1L, std::lround(static_cast<double>(std::max(fps, 1)) / std::max(per, 1))))),
      rateNum_(std::max(fps, 1)),
      rateDen_(std::max(per, 1)),
      frame_(firstFrame),
      blocksAcross_(std::min(kBlocksPerSide, width_)),
      blocksDown_(std::min(kBlocksPerSide, height_)),
      blockEdges_(static_cast<size_t>(blocksAcross_) + 1, width_),
      blockOfRow_(static_cast<size_t>(height_)),
      area_(static_cast<size_t>(blocksAcross_ * blocksDown_), 0.0),
      sums_(area_.size() * 3, 0.0),
      general_(area_.size(), Region(kMinLuminanceChange, kDarkerBelow, fps_)),
      red_(area_.size(), Region(kMinRedChange, kNoDarkerRule, fps_)),
      wholeFrame_(kMinLuminanceChange, kDarkerBelow, fps_),
      luminance_(static_cast<size_t>(width_) * static_cast<size_t>(height_)),
      previous_(luminance_.size()),
      difference_(kMinLuminanceChange, kDarkerBelow, fps_),
      inBand_(static_cast<size_t>(std::lround(kExtendedWindowSeconds * fps_)), 0),
      step_(std::max(1, std::min(width_, height_) / kScannedLines)),
      cellsAcross_((width_ + step_ - 1) / step_),
      cellsDown_((height_ + step_ - 1) / step_),
      cells_(static_cast<size_t>(cellsAcross_) * static_cast<size_t>(cellsDown_), 0),
      columnScanners_(static_cast<size_t>(cellsAcross_)),
      striped_(static_cast<size_t>(std::ceil(kMinPatternSeconds * fps_ - 1e-9)), 0.0) {
  // Each block holds a pixel at least, however small the frame.
  std::array<int, kBlocksPerSide> columns{};
  std::array<int, kBlocksPerSide> rows{};
  for (int x = width_ - 1; x >= 0; --x) {
    const int block = x * blocksAcross_ / width_;
    blockEdges_[static_cast<size_t>(block)] = x;
    ++columns[static_cast<size_t>(block)];
  }
  for (int y = 0; y < height_; ++y) {
    blockOfRow_[static_cast<size_t>(y)] = y * blocksDown_ / height_;
    ++rows[static_cast<size_t>(blockOfRow_[static_cast<size_t>(y)])];
  }
  const double pixels = static_cast<double>(width_) * static_cast<double>(height_);
  for (int by = 0; by < blocksDown_; ++by) {
    for (int bx = 0; bx < blocksAcross_; ++bx) {
      area_[static_cast<size_t>(by * blocksAcross_ + bx)] =
          static_cast<double>(columns[static_cast<size_t>(bx)]) *
          static_cast<double>(rows[static_cast<size_t>(by)]) / pixels;
    }
  }
  ranked_.reserve(area_.size());
}

void Analysis::AddFrame(const uint8_t* rgb) {
  const std::array<double, 256>& linear = LinearTable();
  const LuminanceTables& pixel = PixelLuminance();
  const bool compare = seen_ > 0;
  std::fill(sums_.begin(), sums_.end(), 0.0);
  for (StripeScanner& scanner : columnScanners_) scanner.Begin();
  Changes brightened, darkened;
  int nextCellRow = 0;
  StripeScanner::Span span;
  const auto markRow = [this](int cellRow, const StripeScanner::Span& s) {
    const int from = std::clamp(static_cast<int>(std::floor(s.from / step_)), 0, cellsAcross_ - 1);
    const int to = std::clamp(static_cast<int>(std::floor(s.to / step_)), 0, cellsAcross_ - 1);
    uint8_t* row = cells_.data() + static_cast<size_t>(cellRow) * static_cast<size_t>(cellsAcross_);
    std::fill(row + from, row + to + 1, uint8_t{1});
  };
  const auto markColumn = [this](int cellColumn, const StripeScanner::Span& s) {
    const int from = std::clamp(static_cast<int>(std::floor(s.from / step_)), 0, cellsDown_ - 1);
    const int to = std::clamp(static_cast<int>(std::floor(s.to / step_)), 0, cellsDown_ - 1);
    for (int cellRow = from; cellRow <= to; ++cellRow) {
      cells_[static_cast<size_t>(cellRow) * static_cast<size_t>(cellsAcross_) +
             static_cast<size_t>(cellColumn)] = 1;
    }
  };
  const int middle = step_ / 2;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* row = rgb + static_cast<size_t>(y) * static_cast<size_t>(width_) * 3;
    double* blockRow = sums_.data() + static_cast<size_t>(blockOfRow_[static_cast<size_t>(y)]) *
                                          static_cast<size_t>(blocksAcross_) * 3;
    float* lit = luminance_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    // Block by block along the row, so that the sums stay in registers.
    for (int bx = 0; bx < blocksAcross_; ++bx) {
      double r = 0.0, g = 0.0, b = 0.0;
      const int end = blockEdges_[static_cast<size_t>(bx) + 1];
      for (int x = blockEdges_[static_cast<size_t>(bx)]; x < end; ++x) {
        const uint8_t* p = row + 3 * x;
        r += linear[p[0]];
        g += linear[p[1]];
        b += linear[p[2]];
        lit[x] = pixel.red[p[0]] + pixel.green[p[1]] + pixel.blue[p[2]];
      }
      double* sum = blockRow + static_cast<size_t>(bx) * 3;
      sum[0] += r;
      sum[1] += g;
      sum[2] += b;
    }
    if (compare) {
      // The pixels that brightened and darkened since the frame before: how many, by
      // how much in all, and from what level; in lanes the compiler can run side by side.
      const float* was = previous_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
      constexpr int kLanes = 8;
      std::array<float, kLanes> up{}, rise{}, upFrom{}, down{}, fall{}, downFrom{};
      const auto tally = [&](int x, size_t lane) {
        const float d = lit[x] - was[x];
        const float isUp = d > 0.0f ? 1.0f : 0.0f;
        const float isDown = d < 0.0f ? 1.0f : 0.0f;
        up[lane] += isUp;
        rise[lane] += isUp * d;
        upFrom[lane] += isUp * was[x];
        down[lane] += isDown;
        fall[lane] += isDown * d;
        downFrom[lane] += isDown * was[x];
      };
      int x = 0;
      for (; x + kLanes <= width_; x += kLanes) {
        for (size_t lane = 0; lane < kLanes; ++lane) tally(x + static_cast<int>(lane), lane);
      }
      for (; x < width_; ++x) tally(x, 0);
      for (size_t lane = 0; lane < kLanes; ++lane) {
        brightened.Add(up[lane], rise[lane], upFrom[lane]);
        darkened.Add(down[lane], fall[lane], downFrom[lane]);
      }
    }
    // Each cell row's middle row is scanned along its length; every column scanner
    // takes this row's pixel.
    while (nextCellRow < cellsDown_ && std::min(nextCellRow * step_ + middle, height_ - 1) == y) {
      rowScanner_.Begin();
      for (int x = 0; x < width_; ++x) {
        if (rowScanner_.Add(lit[x], x, span)) markRow(nextCellRow, span);
      }
      if (rowScanner_.End(span)) markRow(nextCellRow, span);
      ++nextCellRow;
    }
    for (int column = 0; column < cellsAcross_; ++column) {
      const int x = std::min(column * step_ + middle, width_ - 1);
      if (columnScanners_[static_cast<size_t>(column)].Add(lit[x], y, span)) {
        markColumn(column, span);
      }
    }
  }
  for (int column = 0; column < cellsAcross_; ++column) {
    if (columnScanners_[static_cast<size_t>(column)].End(span)) markColumn(column, span);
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
    general_[block].Add(luminance, frame_);
    red_[block].Add(RedExcess(r, g, b), frame_);
  }
  wholeFrame_.Add(frameLuminance, frame_);
  if (compare) {
    AddDifference(brightened, darkened);
  } else {
    difference_.Add(0.0, kNoDarkerRule, kNoDarkerRule, frame_);
  }
  std::swap(luminance_, previous_);

  const double general = QuarterScreenFlashes(general_);
  const double red = QuarterScreenFlashes(red_);
  const double difference = difference_.Flashes();

  // The extended rule: the frames of the last five seconds in the band.
  const size_t bandSlot = static_cast<size_t>(seen_ % static_cast<long long>(inBand_.size()));
  framesInBand_ -= inBand_[bandSlot];
  inBand_[bandSlot] =
      std::max({general, red, difference}) >= kBandFlashesPerSecond - kShareSlack ? 1 : 0;
  framesInBand_ += inBand_[bandSlot];
  const double extended =
      static_cast<double>(framesInBand_ * rateDen_) / static_cast<double>(rateNum_);

  // The pattern rule: the share striped in every frame of the last half second.
  striped_[static_cast<size_t>(seen_ % static_cast<long long>(striped_.size()))] = StripedShare();
  const bool halfSecondSeen = seen_ + 1 >= static_cast<long long>(striped_.size());
  const double pattern = halfSecondSeen ? *std::min_element(striped_.begin(), striped_.end()) : 0.0;

  const long long second = frame_ * rateDen_ / rateNum_;
  if (report_.seconds.empty() || report_.seconds.back().second != second) {
    report_.seconds.push_back(Second{second});
  }
  Second& now = report_.seconds.back();
  const bool failedBefore = now.Fails();
  const bool countFailedBefore = now.FailsCount();
  const bool extendedFailedBefore = now.FailsExtended();
  const bool patternFailedBefore = now.FailsPattern();
  now.general = std::max(now.general, general);
  now.red = std::max(now.red, red);
  now.wholeFrame = std::max(now.wholeFrame, wholeFrame_.Flashes());
  now.minLuminance = std::min(now.minLuminance, frameLuminance);
  now.maxLuminance = std::max(now.maxLuminance, frameLuminance);
  now.difference = std::max(now.difference, difference);
  now.extended = std::max(now.extended, extended);
  now.pattern = std::max(now.pattern, pattern);
  if (!failedBefore && now.Fails()) report_.failingSeconds.push_back(second);
  if (!countFailedBefore && now.FailsCount()) report_.countFailingSeconds.push_back(second);
  if (!extendedFailedBefore && now.FailsExtended()) {
    report_.extendedFailingSeconds.push_back(second);
  }
  if (!patternFailedBefore && now.FailsPattern()) report_.patternFailingSeconds.push_back(second);
  const auto worst = [this](double value, double& figure, long long& frame) {
    if (value > figure) {
      figure = value;
      frame = frame_;
    }
  };
  worst(general, report_.worstGeneral, report_.worstGeneralFrame);
  worst(red, report_.worstRed, report_.worstRedFrame);
  worst(difference, report_.worstDifference, report_.worstDifferenceFrame);
  worst(extended, report_.worstExtended, report_.worstExtendedFrame);
  worst(pattern, report_.worstPattern, report_.worstPatternFrame);
  ++report_.frames;
  ++seen_;
  ++frame_;
}

void Analysis::AddDifference(const Changes& brightened, const Changes& darkened) {
  // The pixels that brightened and those that darkened are two areas, each of which
  // counts when it covers a quarter of the screen on its own: a region bared or covered
  // at once is not watered down by the small changes of a scene moving elsewhere, while
  // a scene that moves all over (both areas large, their changes opposed) mostly cancels
  // out. The counted area's mean change is summed, so that a fade adds up like a cut
  // and a turn of 0.1 is a transition.
  const double pixels = static_cast<double>(width_) * static_cast<double>(height_);
  Changes counted;
  for (const Changes* area : {&brightened, &darkened}) {
    if (area->pixels / pixels >= kMinFailingArea - kShareSlack) counted.Add(*area);
  }
  if (counted.pixels <= 0.0) {
    difference_.Expire(frame_);
    return;
  }
  const double change = counted.change / counted.pixels;
  const double before = counted.before / counted.pixels;
  changeSum_ += change;
  difference_.Add(changeSum_, before, before + change, frame_);
}

double Analysis::StripedShare() {
  double share = 0.0;
  const double pixels = static_cast<double>(width_) * static_cast<double>(height_);
  for (int cellRow = 0; cellRow < cellsDown_; ++cellRow) {
    const int rows = std::min(step_, height_ - cellRow * step_);
    const uint8_t* row =
        cells_.data() + static_cast<size_t>(cellRow) * static_cast<size_t>(cellsAcross_);
    int marked = 0;
    for (int column = 0; column < cellsAcross_; ++column) {
      if (!row[column]) continue;
      marked += std::min(step_, width_ - column * step_);
    }
    share += static_cast<double>(marked) * rows / pixels;
  }
  std::fill(cells_.begin(), cells_.end(), uint8_t{0});
  return share;
}

double Analysis::QuarterScreenFlashes(const std::vector<Region>& regions) {
  std::vector<std::pair<double, double>>& ranked = ranked_;
  ranked.clear();
  for (size_t block = 0; block < regions.size(); ++block) {
    ranked.emplace_back(regions[block].Flashes(), area_[block]);
  }
  std::sort(ranked.begin(), ranked.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  double area = 0.0;
  for (const auto& [flashes, share] : ranked) {
    area += share;
    if (area >= kMinFailingArea - kShareSlack) return flashes;
  }
  return 0.0;
}

}  // namespace flash
