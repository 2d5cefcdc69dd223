// timeline_slots_test.cpp -- the five time slots compared as 32-bit floats: the scenes
// in show order, slots that meet end to end, which scene each music time picks at the
// bounds and one float below them, and no gap or overlap near any bound.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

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

// The show's scenes in the order it plays them.
TEST(TimelineSlots, SlotsHoldTheFiveScenesInShowOrder) {
  const Renderer order[] = {RenderIntroScene, RenderCubeScene, RenderPictureScene,
                            RenderSlideshowScene, RenderTunnelScene};
  ASSERT_EQ(timelineSlots.size(), std::size(order));
  for (size_t i = 0; i < timelineSlots.size(); ++i)
    EXPECT_EQ(timelineSlots[i].render, order[i]) << i;
}

// Each slot ends where the next begins; the first begins just after 0 and the last
// never ends.
TEST(TimelineSlots, SlotsMeetEndToEndFromZeroOn) {
  EXPECT_EQ(timelineSlots.front().start, 0.0f);
  EXPECT_TRUE(timelineSlots.front().startExclusive);
  for (size_t i = 0; i + 1 < timelineSlots.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(timelineSlots[i].start, timelineSlots[i].end);
    EXPECT_EQ(timelineSlots[i].end, timelineSlots[i + 1].start);
    EXPECT_FALSE(timelineSlots[i + 1].startExclusive);
  }
  EXPECT_EQ(timelineSlots.back().end, kSlotHasNoEnd);
}

TEST(TimelineSlots, MusicTimePicksTheSceneOfItsSlot) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float t;
    Renderer scene;  // null: no scene
  };
  std::vector<Case> cases = {
      {0.0f, nullptr},
      {-0.0f, nullptr},
      {-1.0f, nullptr},
      {nan, nullptr},
      {-inf, nullptr},
      {std::numeric_limits<float>::denorm_min(), timelineSlots.front().render},
      {1000.0f, timelineSlots.back().render},
      {inf, timelineSlots.back().render},
  };
  // Each bound belongs to the slot it starts, the float below it to the slot before.
  for (size_t i = 0; i + 1 < timelineSlots.size(); ++i) {
    const TimelineSlot& slot = timelineSlots[i];
    cases.push_back({(slot.start + slot.end) / 2, slot.render});
    cases.push_back({Below(slot.end), slot.render});
    cases.push_back({slot.end, timelineSlots[i + 1].render});
  }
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
  for (size_t i = 1; i < timelineSlots.size(); ++i) {
    float t = timelineSlots[i].start;
    for (int k = 0; k < 4096; ++k) t = std::nextafter(t, 0.0f);
    for (int k = 0; k < 8192; ++k, t = std::nextafter(t, 1e9f)) {
      ASSERT_EQ(ScenesAt(t).size(), 1u) << t;
    }
  }
}

}  // namespace
