// picture_scenes_test.cpp -- the picture scene and the slideshow: each picture shown for
// its span of the schedule, the gap with the background alone, the switch at every
// boundary, schedules that fill their timeline slots, how a picture adds to the dark
// blue background, and the order start-up loads the pictures in.
#include "show/picture_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "render/gl.h"
#include "show/cube_scene.h"
#include "show/intro_scene.h"
#include "show/scenes.h"
#include "show/show.h"
#include "show/timeline.h"
#include "show/tunnel_scene.h"
#include "tests/support/scene_support.h"

namespace {

struct Colour {
  uint8_t r, g, b;
  bool operator==(const Colour&) const = default;
};

constexpr Colour kBackground{0, 0, 10};

// A colour per span, unique within and across both scenes.
Colour WindowColour(int scene, size_t window) {
  return {static_cast<uint8_t>(40 + 20 * window), static_cast<uint8_t>(scene == 0 ? 220 : 120),
          static_cast<uint8_t>(30 + 15 * window)};
}

Colour OverBackground(Colour picture) {
  return {picture.r, picture.g, static_cast<uint8_t>(std::min(255, picture.b + 10))};
}

float Below(float t) { return std::nextafter(t, 0.0f); }

// The timeline slot that shows a scene.
const TimelineSlot& SlotOf(void (*renderer)()) {
  const auto slot =
      std::find_if(timelineSlots.begin(), timelineSlots.end(),
                   [renderer](const TimelineSlot& s) { return s.render == renderer; });
  EXPECT_NE(slot, timelineSlots.end());
  return *slot;
}

// A schedule's span indices sorted by start time.
std::vector<size_t> ByStart(std::span<const PictureSpan> schedule) {
  std::vector<size_t> order(schedule.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return schedule[a].start < schedule[b].start; });
  return order;
}

// The end of a span within its slot: a span may reach past the slot, or have no end.
float EndInSlot(const PictureSpan& span, const TimelineSlot& slot) {
  return std::min(span.end, slot.end);
}

struct Scheduled {
  const char* name;
  int scene;  // 0 picture scene, 1 slideshow, as WindowColour takes it
  std::span<const PictureSpan> schedule;
  std::span<const uint16_t> loadOrder;
  void (*render)();
  int gaps;  // stretches of the slot that show the background alone
};

// The picture scene shows its two pictures with a moment of background alone between
// them; the slideshow goes from picture to picture without one.
const Scheduled kScheduled[] = {
    {"picture scene", 0, pictureSchedule, pictureLoadOrder, RenderPictureScene, 1},
    {"slideshow", 1, slideshowSchedule, slideshowLoadOrder, RenderSlideshowScene, 0},
};

class PictureScenes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    headless::Reset();
    ASSERT_TRUE(offscreen::Open(160, 120));
    LoadShow(
        WarmUp::kSkip);  // as at start-up: the intro also loads bitmap 201, the slideshow's first
  }
  static void TearDownTestSuite() {
    ReleaseShow();
    offscreen::Close();
  }

  void SetUp() override { PaintWindows(); }

  static void PaintWindows() {
    for (size_t i = 0; i < pictureTextures.size(); ++i) {
      const Colour c = WindowColour(0, i);
      scene_test::FillTexture(pictureTextures[i], c.r, c.g, c.b);
    }
    for (size_t i = 0; i < slideshowTextures.size(); ++i) {
      const Colour c = WindowColour(1, i);
      scene_test::FillTexture(slideshowTextures[i], c.r, c.g, c.b);
    }
  }

  // Draws one frame as the timeline would and returns its colour, or a colour no
  // picture has when the frame is not one colour throughout.
  static std::optional<Colour> FrameColour(void (*renderer)(), float t) {
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    scene_test::DrawFrame(renderer, t, 1.0f, 1.0 / 60.0);
    const auto frame = offscreen::ReadPixels();
    const Colour first{frame[0], frame[1], frame[2]};
    for (size_t i = 0; i < frame.size(); i += 4) {
      if (Colour{frame[i], frame[i + 1], frame[i + 2]} != first) return std::nullopt;
    }
    return first;
  }
};

// Every span shows its picture from its first instant to its last inside the slot, and
// every stretch of the slot that no span holds shows the background alone.
TEST_F(PictureScenes, EachSpanShowsItsPictureAndGapsShowTheBackground) {
  for (const Scheduled& scheduled : kScheduled) {
    SCOPED_TRACE(scheduled.name);
    const TimelineSlot& slot = SlotOf(scheduled.render);
    auto expectFrame = [&](float t, Colour expected) {
      const auto colour = FrameColour(scheduled.render, t);
      ASSERT_TRUE(colour) << "t = " << t << ": frame not of one colour";
      EXPECT_EQ(*colour, expected) << "t = " << t << ": " << int(colour->r) << " " << int(colour->g)
                                   << " " << int(colour->b);
    };
    float covered = slot.start;
    int gaps = 0;
    for (const size_t i : ByStart(scheduled.schedule)) {
      const PictureSpan& span = scheduled.schedule[i];
      if (span.start > covered) {
        ++gaps;
        for (const float t : {covered, (covered + span.start) / 2, Below(span.start)}) {
          expectFrame(t, kBackground);
        }
      }
      const Colour picture = OverBackground(WindowColour(scheduled.scene, i));
      const float end = EndInSlot(span, slot);
      for (const float t : {span.start, (span.start + end) / 2, Below(end)}) {
        expectFrame(t, picture);
      }
      covered = std::max(covered, end);
    }
    EXPECT_EQ(covered, slot.end) << "the slot's last stretch shows no picture";
    EXPECT_EQ(gaps, scheduled.gaps);
  }
}

TEST_F(PictureScenes, SlideshowSwitchesPicturesInTheSameFrameAtEveryBoundary) {
  for (size_t i = 0; i < slideshowSchedule.size(); ++i) {
    const float start = slideshowSchedule[i].start;
    const auto at = FrameColour(RenderSlideshowScene, start);
    ASSERT_TRUE(at) << "t = " << start;
    EXPECT_EQ(*at, OverBackground(WindowColour(1, i))) << "t = " << start;
    if (i == 0) continue;
    const auto before = FrameColour(RenderSlideshowScene, Below(start));
    ASSERT_TRUE(before) << "t = " << Below(start);
    EXPECT_EQ(*before, OverBackground(WindowColour(1, i - 1))) << "t = " << Below(start);
  }
  // The last picture stays until the tunnel takes over.
  const auto last = FrameColour(RenderSlideshowScene, Below(SlotOf(RenderSlideshowScene).end));
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, OverBackground(WindowColour(1, slideshowSchedule.size() - 1)));
}

// A schedule fills its slot: it starts with the slot, its spans never overlap, its last
// picture lasts until the slot ends, and each of its pictures is in the executable once.
TEST_F(PictureScenes, SchedulesFillTheirSlotsWithoutOverlap) {
  for (const Scheduled& scheduled : kScheduled) {
    SCOPED_TRACE(scheduled.name);
    const TimelineSlot& slot = SlotOf(scheduled.render);
    const std::vector<size_t> order = ByStart(scheduled.schedule);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(scheduled.schedule[order.front()].start, slot.start);
    for (size_t k = 0; k + 1 < order.size(); ++k) {
      const PictureSpan& span = scheduled.schedule[order[k]];
      const PictureSpan& next = scheduled.schedule[order[k + 1]];
      EXPECT_LT(span.start, span.end) << span.resourceId;
      EXPECT_LE(span.end, next.start) << span.resourceId << " overlaps " << next.resourceId;
    }
    EXPECT_GE(scheduled.schedule[order.back()].end, slot.end);

    std::vector<uint16_t> ids;
    for (const PictureSpan& span : scheduled.schedule) {
      EXPECT_FALSE(platform::FindBitmapResource(span.resourceId).empty()) << span.resourceId;
      ids.push_back(span.resourceId);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a picture shown twice";
  }
}

TEST_F(PictureScenes, WhitePictureStaysWhiteAndBlackLeavesTheBackground) {
  scene_test::FillTexture(slideshowTextures[0], 255, 255, 255);
  scene_test::FillTexture(slideshowTextures[1], 0, 0, 0);
  const PictureSpan& white = slideshowSchedule[0];
  const PictureSpan& black = slideshowSchedule[1];
  EXPECT_EQ(FrameColour(RenderSlideshowScene, (white.start + white.end) / 2),
            (Colour{255, 255, 255}));
  EXPECT_EQ(FrameColour(RenderSlideshowScene, (black.start + black.end) / 2), kBackground);
}

TEST_F(PictureScenes, PictureCoversTheFrameWhateverCullingAndDepthStateItFinds) {
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_NEVER);
  const PictureSpan& span = pictureSchedule[1];
  const auto colour = FrameColour(RenderPictureScene, (span.start + span.end) / 2);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  ASSERT_TRUE(colour);
  EXPECT_EQ(*colour, OverBackground(WindowColour(0, 1)));
}

// Fresh names in a fresh context come in increasing order, so the names tell the order
// start-up loaded the bitmaps in: each loader in its own load order, which names every
// picture of its schedule once, and the scenes in start-up order.
TEST_F(PictureScenes, StartUpLoadsOneTextureForEveryPictureInLoadOrder) {
  std::vector<GLuint> loaded;
  for (const Scheduled& scheduled : kScheduled) {
    SCOPED_TRACE(scheduled.name);
    std::vector<uint16_t> scheduleIds,
        loadIds(scheduled.loadOrder.begin(), scheduled.loadOrder.end());
    for (const PictureSpan& span : scheduled.schedule) scheduleIds.push_back(span.resourceId);
    std::sort(scheduleIds.begin(), scheduleIds.end());
    std::sort(loadIds.begin(), loadIds.end());
    EXPECT_EQ(loadIds, scheduleIds);

    const auto textures = scheduled.scene == 0 ? std::span<const GLuint>(pictureTextures)
                                               : std::span<const GLuint>(slideshowTextures);
    for (const uint16_t id : scheduled.loadOrder) {
      for (size_t i = 0; i < scheduled.schedule.size(); ++i) {
        if (scheduled.schedule[i].resourceId == id) loaded.push_back(textures[i]);
      }
    }
  }
  for (size_t i = 0; i < loaded.size(); ++i) {
    EXPECT_NE(loaded[i], 0u) << i;
    if (i > 0) {
      EXPECT_GT(loaded[i], loaded[i - 1]) << i;
    }
  }
  // The intro loads before the pictures (its 201 is a texture of its own, not the
  // slideshow's), the tunnel and the cube after them.
  const IntroSceneTextures intro = GetIntroSceneTextures();
  for (const GLuint name : {intro.meshScroll, intro.meshBase, intro.title, intro.text}) {
    EXPECT_LT(name, loaded.front());
  }
  const TunnelSceneTextures tunnel = GetTunnelSceneTextures();
  const CubeSceneTextures cube = GetCubeSceneTextures();
  for (const GLuint name : {tunnel.wall, tunnel.overlay, cube.face, cube.tint, cube.overlay}) {
    EXPECT_GT(name, loaded.back());
  }
}

}  // namespace
