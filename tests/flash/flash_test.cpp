// The flash screening on made sequences: a flashing patch of a given colour, rate and
// share of the screen over a steady background, at 60 frames a second.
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
};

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
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const Colour c = x < patchWidth ? patch : s.off;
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
  bool passes;
  double general;  // the worst flashes a second over a quarter of the screen
  double red;
};

class MadeSequence : public testing::TestWithParam<Case> {};

TEST_P(MadeSequence, ScreensAsAViewerWouldBeWarned) {
  const Case& c = GetParam();
  const flash::Report report = Screen(c.sequence);
  EXPECT_EQ(report.Passed(), c.passes);
  EXPECT_DOUBLE_EQ(report.worstGeneral, c.general);
  EXPECT_DOUBLE_EQ(report.worstRed, c.red);
  EXPECT_EQ(report.frames, std::lround(c.sequence.seconds * c.sequence.fps));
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

INSTANTIATE_TEST_SUITE_P(
    Flashes, MadeSequence,
    testing::Values(
        Case{"TwoHertzOverTheWholeScreen", Flash(2.0, 1.0), true, 2.0, 0.0},
        Case{"FiveHertzOverATenthOfTheScreen", Flash(5.0, 0.1), true, 0.0, 0.0},
        Case{"FiveHertzOverHalfTheScreen", Flash(5.0, 0.5), false, 5.0, 0.0},
        Case{"FourHertzSaturatedRed", Flash(4.0, 1.0, kRed, kRedGrey), false, 0.0, 4.0},
        // Three a second is the limit itself.
        Case{"ThreeHertzOverTheWholeScreen", Flash(3.0, 1.0), true, 3.0, 0.0},
        // A quarter of the screen is enough, a fade counts like a cut.
        Case{"FiveHertzOverAQuarter", Flash(5.0, 0.25), false, 5.0, 0.0},
        Case{"FiveHertzFadeOverTheWholeScreen", Smooth(Flash(5.0, 1.0)), false, 5.0, 0.0},
        // Too faint, or never dark enough, to count.
        Case{"FiveHertzBetweenCloseGreys", Flash(5.0, 1.0, {130, 130, 130}, {110, 110, 110}), true,
             0.0, 0.0},
        Case{"FiveHertzAmongBrightStates", Flash(5.0, 1.0, kWhite, {235, 235, 235}), true, 0.0,
             0.0},
        // A frame that 10 blocks do not split evenly.
        Case{"FiveHertzOverHalfAnOddFrame", At(Flash(5.0, 0.5), 333, 247), false, 5.0, 0.0}),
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
