// tunnel_wall_test.cpp -- the tunnel as a viewer meets it: three seconds of frames drawn
// by kv2005-capture, about three and a half turns of the wall streaming past. The wall
// must not pulse the whole view (its brightness, the mean relative luminance of each
// frame, stays within 0.1) and must keep moving between its bright features (a frame
// differs visibly from the one before, at the median).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "tests/support/capture_support.h"
#include "tools/capture/png_file.h"

namespace {

using capture::RgbImage;

double Linear(uint8_t value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double MeanLuminance(const RgbImage& image) {
  double sum = 0.0;
  for (size_t i = 0; i + 2 < image.pixels.size(); i += 3)
    sum += 0.2126 * Linear(image.pixels[i]) + 0.7152 * Linear(image.pixels[i + 1]) +
           0.0722 * Linear(image.pixels[i + 2]);
  return sum / static_cast<double>(image.pixels.size() / 3);
}

// Mean absolute change of the channels from one frame to the next, in levels of 255.
double MeanChange(const RgbImage& a, const RgbImage& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - b.pixels[i]);
  return sum / static_cast<double>(a.pixels.size());
}

TEST(TunnelWall, StreamsByWithoutPulsingTheWholeView) {
  const std::string folder = capture_test::MakeTempFolder();
  const capture_test::RunResult run =
      capture_test::RunCapture({"--music", KV_SOUNDTRACK_FILE, "--size", "320x240", "--fps", "60",
                                "--from", "125", "--to", "128", "--png", folder});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> names = capture_test::ListFolder(folder);
  ASSERT_EQ(names.size(), 180u);
  std::vector<double> brightness, changes;
  RgbImage previous;
  for (const std::string& name : names) {
    RgbImage frame;
    ASSERT_TRUE(capture::ReadPng(folder + "/" + name, frame)) << name;
    brightness.push_back(MeanLuminance(frame));
    if (!previous.pixels.empty()) changes.push_back(MeanChange(previous, frame));
    previous = std::move(frame);
  }
  const auto [dimmest, brightest] = std::minmax_element(brightness.begin(), brightness.end());
  EXPECT_LE(*brightest - *dimmest, 0.1)
      << "the view's brightness runs from " << *dimmest << " to " << *brightest;
  std::nth_element(changes.begin(), changes.begin() + changes.size() / 2, changes.end());
  EXPECT_GE(changes[changes.size() / 2], 5.0) << "levels a frame at the median";
}

}  // namespace
