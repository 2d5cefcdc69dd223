// compare_test.cpp -- the show drawn through our GL 1.x subset over ES 3 held against
// the same show drawn by Mesa's own fixed-function pipeline: both builds of the
// capture program draw the same stills over the tests' kick track, and each pair
// must agree within the tolerance of its scene. Beside the numbers, each pair is
// written side by side (Mesa, the subset, their difference times eight) to
// side_by_side/ in the build folder, to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/capture/capture_support.h"
#include "tools/capture/png_file.h"

namespace {

namespace fs = std::filesystem;
using capture::RgbImage;

// Both builds draw on llvmpipe with the same rasteriser and texture sampling, so the
// pictures can differ only where the two pipelines compute differently:
// - rounding: Mesa's fixed-function path and our generated shaders multiply, clamp
//   and convert colours in their own order, a unit in a channel;
// - geometry: the subset multiplies the matrices on the CPU in its own order of
//   operations, so a triangle edge can land on the other side of a pixel centre and
//   change that pixel completely: the worst difference may be large, but only on a
//   few edge pixels. Quads are split on the same diagonal as Mesa's; split on the
//   other, the tunnel's bent quads differ on 11 % of the frame (tried);
// - fog: the subset takes the linear fog factor per fragment from the eye distance
//   interpolated over the triangle. The tunnel's rings lie at eye distances 2, 4, ...,
//   so the fog's start (10) and end (20) fall on vertices, where a factor taken per
//   vertex and interpolated would agree as well (tried: the same numbers); the unit
//   tests hold the per-fragment factor where the two differ;
// - mipmap level selection: both take the level from the same derivatives, so the
//   slideshow's downscaled pictures agree to the unit as well.
// The tolerances keep a margin of about ten times what was measured (a mean of at
// most 0.03 and a thousandth of a percent of differing pixels at 400 x 300), so a
// newer Mesa may round otherwise, but a wrong blend, combiner, fog, matrix or
// texture level fails at once.
struct SceneTolerance {
  double meanDifference;  // mean of |Mesa - subset| over every channel of every pixel
  int pixelDifference;    // a pixel differs when a channel is off by more than this
  double differingShare;  // share of the pixels allowed to differ
};

struct Still {
  const char* name;
  double seconds;
  SceneTolerance tolerance;
};

// Every scene at the times that matter: the intro before its gate at 13.73 s and
// after it (the text rising), the cube lattice off and on a kick, both pictures, the
// slideshow's first, middle and last pictures, the tunnel early and later.
// Full-screen pictures have no edges: rounding only.
constexpr SceneTolerance kFlat{0.05, 2, 0.0001};
constexpr SceneTolerance kEdges{0.3, 4, 0.002};
constexpr SceneTolerance kMeshTolerance{0.3, 4, 0.006};
const std::vector<Still> kStills{
    {"intro_title", 5.0, kEdges},       {"intro_before_gate", 13.5, kEdges},
    {"intro_after_gate", 20.0, kEdges}, {"cube_off_beat", 30.0, kEdges},
    {"cube_on_beat", 30.1, kEdges},     {"cube_later", 36.0, kEdges},
    {"picture_first", 45.0, kFlat},     {"picture_second", 55.0, kFlat},
    {"slideshow_first", 60.0, kFlat},   {"slideshow_middle", 95.0, kFlat},
    {"slideshow_last", 120.0, kFlat},   {"tunnel_start", 125.0, kEdges},
    {"tunnel_later", 130.0, kEdges},
};

constexpr const char* kSize = "400x300";
constexpr const char* kFps = "10";

const std::string kDrawnFolder = KV2005_GL1_DRAWN_DIR;

std::string StillName(double seconds) {
  char name[64];
  std::snprintf(name, sizeof name, "%.3f.png", seconds);
  return name;
}

struct Measured {
  double meanDifference = 0.0;
  int worstDifference = 0;
  double differingShare = 0.0;
};

Measured Measure(const RgbImage& a, const RgbImage& b, int pixelDifference) {
  Measured m;
  double sum = 0.0;
  size_t differing = 0;
  for (size_t i = 0; i < a.pixels.size(); i += 3) {
    int largest = 0;
    for (size_t c = 0; c < 3; ++c) {
      const int d = std::abs(a.pixels[i + c] - b.pixels[i + c]);
      sum += d;
      largest = std::max(largest, d);
    }
    m.worstDifference = std::max(m.worstDifference, largest);
    if (largest > pixelDifference) ++differing;
  }
  const double pixels = static_cast<double>(a.pixels.size() / 3);
  m.meanDifference = sum / (pixels * 3.0);
  m.differingShare = static_cast<double>(differing) / pixels;
  return m;
}

// Mesa's frame, the subset's, and their difference times eight, side by side.
void WriteSideBySide(const std::string& path, const RgbImage& mesa, const RgbImage& layer) {
  RgbImage out{mesa.width * 3, mesa.height, {}};
  out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
  for (int y = 0; y < mesa.height; ++y) {
    for (int x = 0; x < mesa.width; ++x) {
      const size_t from =
          (static_cast<size_t>(y) * static_cast<size_t>(mesa.width) + static_cast<size_t>(x)) * 3;
      const size_t row = static_cast<size_t>(y) * static_cast<size_t>(out.width);
      for (size_t c = 0; c < 3; ++c) {
        out.pixels[(row + static_cast<size_t>(x)) * 3 + c] = mesa.pixels[from + c];
        out.pixels[(row + static_cast<size_t>(x + mesa.width)) * 3 + c] = layer.pixels[from + c];
        const int d = std::abs(mesa.pixels[from + c] - layer.pixels[from + c]) * 8;
        out.pixels[(row + static_cast<size_t>(x + 2 * mesa.width)) * 3 + c] =
            static_cast<uint8_t>(std::min(255, d));
      }
    }
  }
  std::string error;
  capture::WritePng(path, out, 1, error);
}

// One capture per build draws every still, so each pays its frames to the last still
// once; both test suites share it.
bool CaptureStills() {
  static const bool captured = [] {
    double last = 0.0;
    std::string stills;
    for (const Still& still : kStills) {
      last = std::max(last, still.seconds);
      if (!stills.empty()) stills += ',';
      stills += std::to_string(still.seconds);
    }
    const std::string music = capture_test::MakeTempFolder() + "/kick.ogg";
    if (!capture_test::WriteKickTrack(music, last + 5.0)) return false;
    std::error_code code;
    fs::remove_all(kDrawnFolder, code);
    fs::create_directories(kDrawnFolder + "/side_by_side", code);
    for (const auto& [program, folder] :
         {std::pair{KV2005_MESA_CAPTURE, "mesa"}, std::pair{KV2005_GL1_CAPTURE, "gl1"}}) {
      const auto run = capture_test::RunCaptureProgram(
          program, {"--music", music, "--size", kSize, "--fps", kFps, "--stills", stills, "--png",
                    kDrawnFolder + "/" + folder});
      if (run.exitCode != 0) {
        std::fprintf(stderr, "%s failed: %s\n", program, run.err.c_str());
        return false;
      }
    }
    return true;
  }();
  return captured;
}

class Gl1Against_Mesa : public ::testing::TestWithParam<Still> {};

// The intro's mesh passes on a test mesh, by both pipelines (mesh_pass.cpp).
bool DrawMeshPasses() {
  static const bool drawn = [] {
    for (const auto& [program, folder] : {std::pair{KV2005_MESA_MESH_PASS, "mesh_mesa"},
                                          std::pair{KV2005_GL1_MESH_PASS, "mesh_gl1"}}) {
      std::error_code code;
      fs::remove_all(kDrawnFolder + "/" + folder, code);
      fs::create_directories(kDrawnFolder + "/" + folder, code);
      fs::create_directories(kDrawnFolder + "/side_by_side", code);
      const auto run = capture_test::RunCaptureProgram(program, {kDrawnFolder + "/" + folder});
      if (run.exitCode != 0) {
        std::fprintf(stderr, "%s failed: %s\n", program, run.err.c_str());
        return false;
      }
    }
    return true;
  }();
  return drawn;
}

TEST_P(Gl1Against_Mesa, AgreesWithinItsSceneTolerance) {
  ASSERT_TRUE(CaptureStills()) << "a capture of the stills failed";
  const Still& still = GetParam();
  RgbImage mesa, layer;
  ASSERT_TRUE(capture::ReadPng(kDrawnFolder + "/mesa/" + StillName(still.seconds), mesa));
  ASSERT_TRUE(capture::ReadPng(kDrawnFolder + "/gl1/" + StillName(still.seconds), layer));
  ASSERT_EQ(mesa.width, layer.width);
  ASSERT_EQ(mesa.height, layer.height);
  WriteSideBySide(kDrawnFolder + "/side_by_side/" + still.name + ".png", mesa, layer);

  const SceneTolerance& tolerance = still.tolerance;
  const Measured m = Measure(mesa, layer, tolerance.pixelDifference);
  std::printf("%-18s %7.2f s  mean %.3f  worst %3d  differing %.3f%%\n", still.name, still.seconds,
              m.meanDifference, m.worstDifference, m.differingShare * 100.0);
  EXPECT_LE(m.meanDifference, tolerance.meanDifference) << still.name;
  EXPECT_LE(m.differingShare, tolerance.differingShare)
      << still.name << ": worst channel difference " << m.worstDifference;
}

// The mesh pass (unit 1 added signed over unit 0) and the outline pass (the back
// faces' edges as 2.5-pixel smooth lines) at three tumbling angles. The textured
// surface agrees to rounding (a unit); the pixels that differ are on the outline
// along the silhouette, where each pipeline covers the fringe of a smooth line its
// own way: measured, 0.18-0.30 % of the frame, by at most the background's 10 levels,
// mean 0.06-0.13. The tolerance is about twice that.
class MeshPasses : public ::testing::TestWithParam<int> {};

TEST_P(MeshPasses, AgreeWithMesa) {
  ASSERT_TRUE(DrawMeshPasses()) << "drawing the mesh passes failed";
  const std::string file = "mesh-" + std::to_string(GetParam()) + ".png";
  RgbImage mesa, layer;
  ASSERT_TRUE(capture::ReadPng(kDrawnFolder + "/mesh_mesa/" + file, mesa));
  ASSERT_TRUE(capture::ReadPng(kDrawnFolder + "/mesh_gl1/" + file, layer));
  ASSERT_EQ(mesa.pixels.size(), layer.pixels.size());
  WriteSideBySide(kDrawnFolder + "/side_by_side/" + file, mesa, layer);
  const Measured m = Measure(mesa, layer, kMeshTolerance.pixelDifference);
  std::printf("%-18s %7s    mean %.3f  worst %3d  differing %.3f%%\n", file.c_str(), "",
              m.meanDifference, m.worstDifference, m.differingShare * 100.0);
  EXPECT_LE(m.meanDifference, kMeshTolerance.meanDifference);
  EXPECT_LE(m.differingShare, kMeshTolerance.differingShare)
      << "worst channel difference " << m.worstDifference;
}

INSTANTIATE_TEST_SUITE_P(Angles, MeshPasses, ::testing::Values(5, 20, 70));

// The comparison itself must see a wrong picture: the subset's frame against Mesa's
// frame of another scene, and against its own frame flipped upside down.
TEST(Gl1Comparison, SeesAWrongPicture) {
  ASSERT_TRUE(CaptureStills()) << "a capture of the stills failed";
  RgbImage intro, tunnel;
  ASSERT_TRUE(capture::ReadPng(kDrawnFolder + "/mesa/" + StillName(5.0), intro));
  ASSERT_TRUE(capture::ReadPng(kDrawnFolder + "/gl1/" + StillName(125.0), tunnel));
  const Measured other = Measure(intro, tunnel, kEdges.pixelDifference);
  EXPECT_GT(other.differingShare, kEdges.differingShare);
  RgbImage flipped = tunnel;
  const size_t row = static_cast<size_t>(tunnel.width) * 3;
  for (int y = 0; y < tunnel.height; ++y)
    std::copy_n(&tunnel.pixels[static_cast<size_t>(tunnel.height - 1 - y) * row], row,
                &flipped.pixels[static_cast<size_t>(y) * row]);
  EXPECT_GT(Measure(flipped, tunnel, kEdges.pixelDifference).differingShare, kEdges.differingShare);
}

std::string TestName(const ::testing::TestParamInfo<Still>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Stills, Gl1Against_Mesa, ::testing::ValuesIn(kStills), TestName);

}  // namespace
