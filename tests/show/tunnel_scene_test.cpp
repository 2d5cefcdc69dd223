// tunnel_scene_test.cpp -- frames of the tunnel scene drawn offscreen: the fog that blacks
// out the wall from 20 units on and leaves it untouched nearer than 10, and the wall
// picture streaming towards the viewer. Its overlay is checked with the cube's in
// scene_overlays_test.cpp.
#include "show/tunnel_scene.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "show/scenes.h"
#include "tests/support/scene_support.h"

namespace {

using scene_test::DrawFrame;
using scene_test::FillTexture;
using scene_test::FillTextureRows;
using scene_test::Frame;

constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr float kMusic = 130.0f;

class TunnelScene : public scene_test::SceneTest {
 protected:
  TunnelScene() : SceneTest(kWidth, kHeight, {LoadTunnelScene, RenderTunnelScene}) {}
  void SetUp() override {
    SceneTest::SetUp();
    textures = GetTunnelSceneTextures();
  }

  Frame Draw(float anim) const {
    DrawScene(kMusic, anim, 0.02);
    return Frame::Read();
  }

  // Eye distance of every pixel's nearest surface, from the depth buffer and the scene's
  // near and far planes (1 and 5000); 0 where nothing was drawn.
  static std::vector<double> EyeDistances() {
    std::vector<float> depth(static_cast<size_t>(kWidth) * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    std::vector<double> distance(depth.size(), 0.0);
    const double n = 1.0, f = 5000.0;
    for (size_t i = 0; i < depth.size(); ++i) {
      if (depth[i] >= 1.0f) continue;
      const double ndc = 2.0 * depth[i] - 1.0;
      distance[i] = 2.0 * f * n / ((f + n) - ndc * (f - n));
    }
    return distance;
  }

  TunnelSceneTextures textures{};
};

TEST_F(TunnelScene, WallIsFogBlackFromTwentyUnitsAndUnfoggedNearerThanTen) {
  FillTexture(textures.wall, 255, 255, 255);
  FillTexture(textures.overlay, 0, 0, 0);
  for (const float anim : {0.0f, 3.7f, 61.0f}) {
    SCOPED_TRACE(anim);
    const Frame frame = Draw(anim);
    const std::vector<double> distance = EyeDistances();
    int near = 0, far = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = frame.At(x, y);
        const double d = distance[static_cast<size_t>(y) * kWidth + x];
        if (d == 0.0 || d > 20.2) {
          ++far;
          ASSERT_EQ(p[0] | p[1] | p[2], 0) << "pixel " << x << "," << y << " at " << d;
        } else if (d < 9.8) {
          ++near;
          ASSERT_GE(p[0], 254) << "pixel " << x << "," << y << " at " << d;
          ASSERT_GE(p[2], 254) << "pixel " << x << "," << y << " at " << d;
        }
      }
    }
    EXPECT_GT(near, kWidth * kHeight / 4);
    EXPECT_GT(far, 0);
    // The eye looks down the tube: its far end lies in the middle of the view.
    EXPECT_EQ(frame.At(kWidth / 2, kHeight / 2)[0], 0);
    EXPECT_GE(frame.At(0, 0)[0], 254);
  }
}

TEST_F(TunnelScene, WallPictureStreamsTowardsTheViewer) {
  // One bright band across the wall picture, at t from 0.5 to 0.5625.
  std::vector<uint8_t> rows(32, 0);
  rows[16] = rows[17] = 255;
  FillTextureRows(textures.wall, rows);
  FillTexture(textures.overlay, 0, 0, 0);

  auto bandDistance = [&](float anim) {
    const Frame frame = Draw(anim);
    const std::vector<double> distance = EyeDistances();
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      if (frame.rgba[static_cast<size_t>(i) * 4] > 100) {
        sum += distance[i];
        ++count;
      }
    }
    EXPECT_GT(count, 100) << "band not found at " << anim;
    return count > 0 ? sum / count : 0.0;
  };
  // At 0.30 s the band lies about 9 units deep, 0.05 s later about 4 units nearer.
  const double before = bandDistance(0.30f);
  const double after = bandDistance(0.35f);
  EXPECT_LT(after, before - 2.0);
  EXPECT_GT(before, 6.0);
}

}  // namespace
