// visual_test.cpp -- visual regression of every scene: stills drawn by kv2005-capture
// compared with reference stills kept in tests/visual/references/. The references
// list (references.txt) gives the size, the frame rate and the music time of each;
// they are drawn over the tests' kick track, so that only a change in drawing (not in
// the soundtrack) changes them. scripts/refresh-references.sh redraws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/capture_support.h"
#include "tests/visual/image_compare.h"

namespace {

namespace fs = std::filesystem;
using capture::RgbImage;

struct Reference {
  std::string file;
  double seconds = 0.0;
};

struct ReferenceList {
  std::string size;
  std::string fps;
  std::vector<Reference> references;
  std::string error;
};

const std::string kReferenceFolder = KV2005_REFERENCES_DIR;
const std::string kDrawnFolder = KV2005_DRAWN_DIR;

// references.txt: "size WxH", "fps N", then one "file seconds" line per still; '#'
// starts a comment.
const ReferenceList& References() {
  static const ReferenceList list = [] {
    ReferenceList read;
    std::ifstream file(kReferenceFolder + "/references.txt");
    if (!file) read.error = "cannot read " + kReferenceFolder + "/references.txt";
    std::string line;
    while (std::getline(file, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string first, second;
      words >> first >> second;
      if (first == "size") {
        read.size = second;
      } else if (first == "fps") {
        read.fps = second;
      } else if (!second.empty()) {
        read.references.push_back({first, std::stod(second)});
      }
    }
    return read;
  }();
  return list;
}

bool Updating() {
  const char* update = std::getenv("KV2005_UPDATE_REFERENCES");
  return update != nullptr && std::string(update) == "1";
}

std::string StillName(double seconds) {
  char name[64];
  std::snprintf(name, sizeof name, "%.3f.png", seconds);
  return name;
}

class Scene : public ::testing::TestWithParam<Reference> {
 protected:
  // One capture draws every still: the warm-up to the last one is paid once.
  static void SetUpTestSuite() {
    const ReferenceList& list = References();
    ASSERT_TRUE(list.error.empty()) << list.error;
    ASSERT_FALSE(list.size.empty() || list.fps.empty() || list.references.empty())
        << "references.txt needs a size, an fps and at least one still";
    double last = 0.0;
    std::string stills;
    for (const Reference& reference : list.references) {
      last = std::max(last, reference.seconds);
      if (!stills.empty()) stills += ',';
      stills += std::to_string(reference.seconds);
    }
    const std::string music = capture_test::MakeTempFolder() + "/kick.ogg";
    ASSERT_TRUE(capture_test::WriteKickTrack(music, last + 5.0));
    std::error_code code;
    fs::remove_all(kDrawnFolder, code);
    const auto run =
        capture_test::RunCapture({"--music", music, "--size", list.size, "--fps", list.fps,
                                  "--stills", stills, "--png", kDrawnFolder});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    captured = true;
  }

  void SetUp() override {
    ASSERT_TRUE(captured) << "the capture of the stills failed";
    const Reference& reference = GetParam();
    const std::string drawnPath = kDrawnFolder + "/" + StillName(reference.seconds);
    const std::string referencePath = kReferenceFolder + "/" + reference.file;
    if (Updating()) {
      fs::copy_file(drawnPath, referencePath, fs::copy_options::overwrite_existing);
      std::printf("wrote %s\n", referencePath.c_str());
    }
    ASSERT_TRUE(capture::ReadPng(drawnPath, drawn)) << drawnPath;
    ASSERT_TRUE(capture::ReadPng(referencePath, reference_))
        << "no reference " << referencePath << ": run scripts/refresh-references.sh";
  }

  static bool captured;
  RgbImage drawn;
  RgbImage reference_;
  const visual::Tolerance tolerance;
};

bool Scene::captured = false;

TEST_P(Scene, DrawnFrameMatchesItsReference) {
  const visual::Difference difference = visual::CompareImages(drawn, reference_, tolerance);
  EXPECT_TRUE(visual::Matches(difference, tolerance))
      << GetParam().file << " at " << GetParam().seconds
      << " s: " << difference.differingShare * 100.0
      << "% of the pixels differ (largest channel difference "
      << difference.largestChannelDifference << "); the drawn frame is " << kDrawnFolder << "/"
      << StillName(GetParam().seconds);
}

// The tolerance absorbs rounding, yet a frame upside down or mirrored fails on every
// reference, and one with red and blue exchanged (a wrong pixel format) on every
// reference that has colour in it: on a grey frame the exchange changes nothing.
TEST_P(Scene, ComparisonCatchesFlippedAndRecolouredFrames) {
  EXPECT_TRUE(visual::Matches(
      visual::CompareImages(visual::Jittered(reference_, 2), reference_, tolerance), tolerance));
  const RgbImage swapped = visual::RedAndBlueSwapped(reference_);
  struct Distortion {
    const char* name;
    RgbImage image;
  };
  std::vector<Distortion> distortions{
      {"flipped upside down", visual::FlippedUpsideDown(reference_)},
      {"mirrored", visual::MirroredLeftRight(reference_)},
  };
  if (visual::HasColour(reference_, tolerance))
    distortions.push_back({"red and blue swapped", swapped});
  for (const Distortion& distortion : distortions) {
    const visual::Difference difference =
        visual::CompareImages(distortion.image, reference_, tolerance);
    EXPECT_FALSE(visual::Matches(difference, tolerance))
        << GetParam().file << " " << distortion.name << ": only "
        << difference.differingShare * 100.0 << "% of the pixels differ";
  }
}

// The show's dark blue backgrounds are colour too: blue 10 against red 0 must tell
// a swapped frame apart.
TEST(Tolerance, DarkBlueBackgroundSwappedToRedIsCaught) {
  RgbImage background{8, 8, std::vector<uint8_t>(8 * 8 * 3, 0)};
  for (size_t i = 2; i < background.pixels.size(); i += 3) background.pixels[i] = 10;
  const visual::Tolerance tolerance;
  EXPECT_TRUE(visual::HasColour(background, tolerance));
  EXPECT_FALSE(visual::Matches(
      visual::CompareImages(visual::RedAndBlueSwapped(background), background, tolerance),
      tolerance));
}

std::string TestName(const ::testing::TestParamInfo<Reference>& info) {
  std::string name = fs::path(info.param.file).stem().string();
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(References, Scene, ::testing::ValuesIn(References().references), TestName);

}  // namespace
