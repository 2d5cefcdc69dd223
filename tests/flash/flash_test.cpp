// The flash screening on made sequences: a flashing patch of a given colour, rate and
// share of the screen over a steady background, at 60 frames a second; a patch of
// stripes shown for a while; a flash scattered over single pixels.
#include "tools/flash/flash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Colour {
  uint8_t r, g, b;
};

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kRed{255, 0, 0};
// A grey of the saturated red's own luminance (0.2126 linear): red against it is no
// general flash, only a red one.
constexpr Colour kRedGrey{127, 127, 127};

struct Sequence {
  int width = 320;
  int height = 240;
  int fps = 60;
  double seconds = 4.0;
  double hertz = 0.0;       // full cycles a second of the patch
  double patchShare = 1.0;  // of the screen's width, the patch spanning the whole height
  Colour on = kWhite;       // the patch in the first half of each cycle
  Colour off = kBlack;      // in the second half, and the rest of the screen
  bool smooth = false;      // a sine fade rather than a cut
  // Only these pixels of the patch flash (a fixed scatter), the rest stays `off`.
  double scatter = 1.0;
  // Stripes in the patch, `on` and `off`, shown from the start for this long, then the
  // patch goes `off`: this many light-dark pairs across the patch's width (or down the
  // screen's height), their widths uneven when `uneven`.
  int stripePairs = 0;
  double stripeSeconds = 0.0;
  bool horizontal = false;
  bool uneven = false;
  double growth = 1.0;  // each stripe this much wider than the one before, as in perspective
};

// A fixed pseudo-random number from 0 to 1 for each pixel.
double PixelNoise(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<double>(h & 0xffffu) / 65536.0;
}

// Whether position `at` of `length` lies in a light stripe of `pairs` pairs; uneven
// stripes take widths from 0.3 to 1.7 times the even ones, a new width for each; growing
// ones are each `growth` times as wide as the one before.
bool LightStripe(int at, int length, int pairs, bool uneven, double growth) {
  double width = static_cast<double>(length) / (2.0 * pairs);
  if (growth != 1.0) width = length * (growth - 1.0) / (std::pow(growth, 2.0 * pairs) - 1.0);
  double edge = 0.0;
  for (int stripe = 0;; ++stripe) {
    edge += uneven ? width * (0.3 + 1.4 * PixelNoise(stripe, 7)) : width;
    width *= growth;
    if (at < edge || edge >= length) return stripe % 2 == 0;
  }
}

flash::Report Screen(const Sequence& s) {
  flash::Analysis analysis(s.width, s.height, s.fps);
  std::vector<uint8_t> frame(static_cast<size_t>(s.width * s.height * 3));
  const int patchWidth = static_cast<int>(std::lround(s.patchShare * s.width));
  const auto frames = static_cast<long long>(std::lround(s.seconds * s.fps));
  for (long long n = 0; n < frames; ++n) {
    const double phase = std::fmod(static_cast<double>(n) * s.hertz / s.fps, 1.0);
    double mix = phase < 0.5 ? 1.0 : 0.0;  // share of `on`
    if (s.smooth) mix = 0.5 + 0.5 * std::cos(2.0 * M_PI * phase);
    const auto blend = [mix](uint8_t a, uint8_t b) {
      return static_cast<uint8_t>(std::lround(mix * a + (1.0 - mix) * b));
    };
    const Colour patch{blend(s.on.r, s.off.r), blend(s.on.g, s.off.g), blend(s.on.b, s.off.b)};
    const bool striped = static_cast<double>(n) < s.stripeSeconds * s.fps;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        Colour c = x < patchWidth && PixelNoise(x, y) < s.scatter ? patch : s.off;
        if (s.stripePairs > 0) {
          const bool light = s.horizontal
                                 ? LightStripe(y, s.height, s.stripePairs, s.uneven, s.growth)
                                 : LightStripe(x, patchWidth, s.stripePairs, s.uneven, s.growth);
          c = x < patchWidth && striped && light ? s.on : s.off;
        }
        uint8_t* p = frame.data() + (static_cast<size_t>(y) * s.width + x) * 3;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
      }
    }
    analysis.AddFrame(frame.data());
  }
  return analysis.Result();
}

struct Case {
  std::string name;
  Sequence sequence;
  std::string fails;  // the rules failed: count, extended, pattern, or none
  double general;     // the worst flashes a second over a quarter of the screen, blocks
  double red;
  double difference;  // the same by frame differences
};

class MadeSequence : public testing::TestWithParam<Case> {};

TEST_P(MadeSequence, ScreensAsAViewerWouldBeWarned) {
  const Case& c = GetParam();
  const flash::Report report = Screen(c.sequence);
  EXPECT_EQ(report.Passed(), c.fails.empty());
  EXPECT_EQ(!report.countFailingSeconds.empty(), c.fails.find("count") != std::string::npos);
  EXPECT_EQ(!report.extendedFailingSeconds.empty(), c.fails.find("extended") != std::string::npos);
  EXPECT_EQ(!report.patternFailingSeconds.empty(), c.fails.find("pattern") != std::string::npos);
  EXPECT_DOUBLE_EQ(report.worstGeneral, c.general);
  EXPECT_DOUBLE_EQ(report.worstRed, c.red);
  EXPECT_DOUBLE_EQ(report.worstDifference, c.difference);
  EXPECT_EQ(report.frames, std::lround(c.sequence.seconds * c.sequence.fps));
  // Every figure of every second is a number, however small the frame.
  for (const flash::Second& second : report.seconds) {
    for (const double figure :
         {second.general, second.red, second.wholeFrame, second.minLuminance, second.maxLuminance,
          second.difference, second.extended, second.pattern}) {
      EXPECT_TRUE(std::isfinite(figure)) << "second " << second.second;
    }
  }
}

Sequence Flash(double hertz, double share, Colour on = kWhite, Colour off = kBlack) {
  Sequence s;
  s.hertz = hertz;
  s.patchShare = share;
  s.on = on;
  s.off = off;
  return s;
}

Sequence Smooth(Sequence s) {
  s.smooth = true;
  return s;
}

Sequence At(Sequence s, int width, int height) {
  s.width = width;
  s.height = height;
  return s;
}

Sequence For(Sequence s, double seconds) {
  s.seconds = seconds;
  return s;
}

Sequence Scattered(Sequence s, double scatter) {
  s.scatter = scatter;
  return s;
}

// Steady stripes over half the screen, white and black unless told otherwise.
Sequence Stripes(int pairs, double seconds, Colour light = kWhite, Colour dark = kBlack) {
  Sequence s = Flash(0.0, 0.5, light, dark);
  s.seconds = 2.0;
  s.stripePairs = pairs;
  s.stripeSeconds = seconds;
  return s;
}

Sequence Horizontal(Sequence s) {
  s.horizontal = true;
  return s;
}

Sequence Uneven(Sequence s) {
  s.uneven = true;
  return s;
}

Sequence Growing(Sequence s, double growth) {
  s.growth = growth;
  return s;
}

// A grey and a lighter one 0.19 apart in luminance: a flash, but one that a block
// holding a little under half its pixels flashing sees as under 0.1.
constexpr Colour kMidGrey{128, 128, 128};
constexpr Colour kLightGrey{170, 170, 170};

INSTANTIATE_TEST_SUITE_P(
    Flashes, MadeSequence,
    testing::Values(
        Case{"TwoHertzOverTheWholeScreen", Flash(2.0, 1.0), "", 2.0, 0.0, 2.0},
        Case{"FiveHertzOverATenthOfTheScreen", Flash(5.0, 0.1), "", 0.0, 0.0, 0.0},
        Case{"FiveHertzOverHalfTheScreen", Flash(5.0, 0.5), "count", 5.0, 0.0, 5.0},
        Case{"FourHertzSaturatedRed", Flash(4.0, 1.0, kRed, kRedGrey), "count", 0.0, 4.0, 0.0},
        // Three a second is the limit itself.
        Case{"ThreeHertzOverTheWholeScreen", Flash(3.0, 1.0), "", 3.0, 0.0, 3.0},
        // A quarter of the screen is enough, a fade counts like a cut.
        Case{"FiveHertzOverAQuarter", Flash(5.0, 0.25), "count", 5.0, 0.0, 5.0},
        Case{"FiveHertzFadeOverTheWholeScreen", Smooth(Flash(5.0, 1.0)), "count", 5.0, 0.0, 5.0},
        // Too faint, or never dark enough, to count.
        Case{"FiveHertzBetweenCloseGreys", Flash(5.0, 1.0, {130, 130, 130}, {110, 110, 110}), "",
             0.0, 0.0, 0.0},
        Case{"FiveHertzAmongBrightStates", Flash(5.0, 1.0, kWhite, {235, 235, 235}), "", 0.0, 0.0,
             0.0},
        // A frame that 10 blocks do not split evenly, and frames too small for 10.
        Case{"FiveHertzOverHalfAnOddFrame", At(Flash(5.0, 0.5), 333, 247), "count", 5.0, 0.0, 5.0},
        Case{"FiveHertzOnAFiveByThreeFrame", At(Flash(5.0, 1.0), 5, 3), "count", 5.0, 0.0, 5.0},
        Case{"FiveHertzOnOnePixel", At(Flash(5.0, 1.0), 1, 1), "count", 5.0, 0.0, 5.0},
        // Sustained: 2.5 a second is under the count, but not for more than 4 s of 5.
        Case{"TwoAndAHalfHertzForSixSeconds", For(Flash(2.5, 1.0), 6.0), "extended", 2.5, 0.0, 2.5},
        Case{"TwoAndAHalfHertzForThreeSeconds", For(Flash(2.5, 1.0), 3.0), "", 2.5, 0.0, 2.5},
        Case{"TwoAndAHalfHertzOverATenthForSixSeconds", For(Flash(2.5, 0.1), 6.0), "", 0.0, 0.0,
             0.0},
        // 45 % of the pixels flashing, scattered: every block's mean moves by less than 0.1,
        // the pixels that change are nearly half the screen.
        Case{"FiveHertzScatteredOverSinglePixels",
             Scattered(Flash(5.0, 1.0, kLightGrey, kMidGrey), 0.45), "count", 0.0, 0.0, 5.0},
        Case{"FiveHertzScatteredOverAFifthOfThePixels",
             Scattered(Flash(5.0, 1.0, kLightGrey, kMidGrey), 0.2), "", 0.0, 0.0, 0.0},
        // Stripes over half the screen: 8 pairs for a second fail, across or down; fewer
        // than 5 pairs, half a second's shortfall, uneven widths or a faint contrast pass;
        // stripes widening as a perspective widens them are still a pattern. Taking the
        // stripes away is one transition (by frame differences, when their light half is a
        // quarter of the screen).
        Case{"EightStripePairsForASecond", Stripes(8, 1.0), "pattern", 0.5, 0.0, 0.5},
        Case{"EightHorizontalStripePairsForASecond", Horizontal(Stripes(8, 1.0)), "pattern", 0.5,
             0.0, 0.5},
        Case{"FiveStripePairsForASecond", Stripes(5, 1.0), "pattern", 0.5, 0.0, 0.5},
        Case{"FourStripePairsForASecond", Stripes(4, 1.0), "", 0.5, 0.0, 0.5},
        Case{"ThreeStripePairsForASecond", Stripes(3, 1.0), "", 0.5, 0.0, 0.5},
        Case{"EightStripePairsForAThirdOfASecond", Stripes(8, 0.3), "", 0.5, 0.0, 0.5},
        Case{"EightStripePairsInPerspectiveForASecond", Growing(Stripes(8, 1.0), 1.1), "pattern",
             0.5, 0.0, 0.0},
        Case{"EightUnevenStripePairsForASecond", Uneven(Stripes(8, 1.0)), "", 0.5, 0.0, 0.0},
        Case{"EightFaintStripePairsForASecond", Stripes(8, 1.0, kLightGrey, {150, 150, 150}), "",
             0.0, 0.0, 0.0}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

TEST(FlashReport, NamesTheSecondsThatFail) {
  // Calm, then two seconds of a 5 Hz flash over the whole screen, then calm again.
  flash::Analysis analysis(40, 30, 60);
  std::vector<uint8_t> frame(40 * 30 * 3);
  for (int n = 0; n < 360; ++n) {
    const bool flashing = n >= 120 && n < 240;
    const bool bright = flashing && (n / 6) % 2 == 0;
    std::fill(frame.begin(), frame.end(), bright ? 255 : 0);
    analysis.AddFrame(frame.data());
  }
  const flash::Report& report = analysis.Result();
  EXPECT_FALSE(report.Passed());
  // The one-second window ending in second 4 still holds the flashes of second 3.
  EXPECT_EQ(report.failingSeconds, (std::vector<long long>{2, 3, 4}));
  ASSERT_EQ(report.seconds.size(), 6u);
  EXPECT_EQ(report.seconds[0].general, 0.0);
  EXPECT_EQ(report.seconds[5].general, 0.0);
  EXPECT_EQ(report.seconds[3].wholeFrame, 5.0);
  EXPECT_GE(report.worstGeneralFrame, 120);
  EXPECT_LT(report.worstGeneralFrame, 300);
  EXPECT_DOUBLE_EQ(report.seconds[3].maxLuminance, 1.0);
  EXPECT_DOUBLE_EQ(report.seconds[3].minLuminance, 0.0);
}

TEST(FlashReport, LinearLevelsFollowTheSrgbCurve) {
  EXPECT_DOUBLE_EQ(flash::LinearLevel(0), 0.0);
  EXPECT_DOUBLE_EQ(flash::LinearLevel(255), 1.0);
  EXPECT_NEAR(flash::LinearLevel(128), 0.2158605, 1e-6);
  EXPECT_NEAR(flash::LinearLevel(10), 10.0 / 255.0 / 12.92, 1e-9);
}

}  // namespace

namespace {

// A rate that is not whole (60000/1001): the windows are the rate rounded in frames, the
// seconds the exact rate's. Frame 2158 shows 36.003 s, frame 2157 35.986 s; at a rounded
// 60 fps both would fall in second 35.
TEST(RationalRate, SecondsFollowTheExactRateAndTheWindowTheRoundedOne) {
  constexpr int kWidth = 16;
  constexpr int kHeight = 12;
  flash::Analysis steady(kWidth, kHeight, 60000, 2150, 1001);
  const std::vector<uint8_t> grey(static_cast<size_t>(kWidth * kHeight * 3), 128);
  for (int n = 0; n < 10; ++n) steady.AddFrame(grey.data());
  std::vector<long long> seconds;
  for (const flash::Second& second : steady.Result().seconds) seconds.push_back(second.second);
  EXPECT_EQ(seconds, (std::vector<long long>{35, 36}));

  // Full-screen cuts between black and white: 5 flashes a second fail, 2 do not, at
  // 30000/1001 as at 30.
  for (const auto& [framesPerHalfCycle, fails] : {std::pair{3, true}, std::pair{8, false}}) {
    flash::Analysis analysis(kWidth, kHeight, 30000, 0, 1001);
    const std::vector<uint8_t> black(grey.size(), 0);
    const std::vector<uint8_t> white(grey.size(), 255);
    for (int n = 0; n < 120; ++n) {
      analysis.AddFrame((n / framesPerHalfCycle) % 2 == 0 ? white.data() : black.data());
    }
    EXPECT_EQ(!analysis.Result().countFailingSeconds.empty(), fails) << framesPerHalfCycle;
  }
}

}  // namespace
