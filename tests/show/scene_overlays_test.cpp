// scene_overlays_test.cpp -- the scenes that end with a full-screen overlay add it over
// the whole finished frame: every pixel gains exactly the overlay's colour, whatever the
// scene drew beneath it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "render/multitexture.h"
#include "show/cube_scene.h"
#include "show/scenes.h"
#include "show/timeline.h"
#include "show/tunnel_scene.h"
#include "tests/support/scene_support.h"

namespace {

using scene_test::DrawFrame;
using scene_test::FillTexture;
using scene_test::Frame;

using Rgb = std::array<uint8_t, 3>;

struct OverlayCase {
  const char* name;
  void (*load)();
  void (*render)();
  float anim;
  // The scene's picture beneath the overlay and the overlay itself, as texture names.
  GLuint (*under)();
  GLuint (*overlay)();
  // A picture beneath that keeps every sum below saturation, and an overlay colour with
  // one channel left at zero, which must then come through untouched.
  Rgb underColour;
  Rgb overlayColour;
};

const OverlayCase kCases[] = {
    {"cube",
     LoadCubeScene,
     RenderCubeScene,
     4.0f,
     [] { return GetCubeSceneTextures().face; },
     [] { return GetCubeSceneTextures().overlay; },
     {255, 255, 255},
     {20, 30, 0}},
    {"tunnel",
     LoadTunnelScene,
     RenderTunnelScene,
     8.0f,
     [] { return GetTunnelSceneTextures().wall; },
     [] { return GetTunnelSceneTextures().overlay; },
     {100, 100, 100},
     {40, 0, 25}},
};

// A music time well inside the scene's slot.
float MusicTimeOf(void (*render)()) {
  for (const TimelineSlot& slot : timelineSlots) {
    if (slot.render == render) return slot.start + std::min(2.5f, (slot.end - slot.start) / 2);
  }
  ADD_FAILURE() << "no slot shows the scene";
  return 0.0f;
}

class SceneOverlay : public ::testing::TestWithParam<OverlayCase> {
 protected:
  void SetUp() override {
    headless::Reset();
    ASSERT_TRUE(offscreen::Open(200, 150));
    LookUpMultitextureEntryPoints();  // as the intro's loader does first at start-up
    GetParam().load();
    musicStream = 0;  // no music: the cube's beat probe stays quiet
  }
  void TearDown() override { offscreen::Close(); }
};

TEST_P(SceneOverlay, IsAddedOverTheWholeFrame) {
  const OverlayCase& c = GetParam();
  const float music = MusicTimeOf(c.render);
  FillTexture(c.under(), c.underColour[0], c.underColour[1], c.underColour[2]);
  FillTexture(c.overlay(), 0, 0, 0);
  DrawFrame(c.render, music, c.anim, 0.02);
  const Frame bare = Frame::Read();
  FillTexture(c.overlay(), c.overlayColour[0], c.overlayColour[1], c.overlayColour[2]);
  DrawFrame(c.render, music, c.anim, 0.02);
  const Frame overlaid = Frame::Read();
  for (size_t i = 0; i < bare.rgba.size(); i += 4) {
    for (size_t channel = 0; channel < 3; ++channel) {
      const int added = c.overlayColour[channel];
      const int expected = std::min(255, bare.rgba[i + channel] + added);
      if (added == 0) {
        ASSERT_EQ(overlaid.rgba[i + channel], expected)
            << "pixel " << i / 4 << " channel " << channel;
      } else {
        ASSERT_NEAR(overlaid.rgba[i + channel], expected, 1)
            << "pixel " << i / 4 << " channel " << channel;
      }
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<OverlayCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneOverlay, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
