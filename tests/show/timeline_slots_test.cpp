// timeline_slots_test.cpp -- the five time slots compared as 32-bit floats: which
// scene each music time picks, at the bounds and one float below them, and that
// the slots meet without gap or overlap.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "show/scenes.h"
#include "show/timeline.h"

namespace {

using Renderer = void (*)();

// The renderers of the slots that hold t; at most one is expected.
std::vector<Renderer> ScenesAt(float t) {
  std::vector<Renderer> scenes;
  for (const TimelineSlot& slot : timelineSlots) {
    if (SlotHolds(slot, t)) scenes.push_back(slot.render);
  }
  return scenes;
}

float Below(float bound) { return std::nextafter(bound, -1.0f); }

TEST(TimelineSlots, MusicTimePicksTheSceneOfItsSlot) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float t;
    Renderer scene;  // null: no scene
  };
  const Case cases[] = {
      {0.0f, nullptr},
      {-0.0f, nullptr},
      {-1.0f, nullptr},
      {nan, nullptr},
      {-inf, nullptr},
      {std::numeric_limits<float>::denorm_min(), RenderIntroScene},
      {13.73f, RenderIntroScene},
      {Below(27.45f), RenderIntroScene},
      {27.45f, RenderCubeScene},
      {Below(41.16f), RenderCubeScene},
      {41.16f, RenderPictureScene},
      {Below(58.59f), RenderPictureScene},
      {58.59f, RenderSlideshowScene},
      {Below(123.45f), RenderSlideshowScene},
      {123.45f, RenderTunnelScene},
      {1000.0f, RenderTunnelScene},
      {inf, RenderTunnelScene},
  };
  for (const Case& c : cases) {
    const auto scenes = ScenesAt(c.t);
    if (c.scene == nullptr) {
      EXPECT_TRUE(scenes.empty()) << c.t;
    } else {
      ASSERT_EQ(scenes.size(), 1u) << c.t;
      EXPECT_EQ(scenes[0], c.scene) << c.t;
    }
  }
}

TEST(TimelineSlots, EveryPositiveTimeNearABoundLiesInExactlyOneSlot) {
  for (const float bound : {27.45f, 41.16f, 58.59f, 123.45f}) {
    float t = bound;
    for (int i = 0; i < 4096; ++i) t = std::nextafter(t, 0.0f);
    for (int i = 0; i < 8192; ++i, t = std::nextafter(t, 1e9f)) {
      ASSERT_EQ(ScenesAt(t).size(), 1u) << t;
    }
  }
}

}  // namespace
