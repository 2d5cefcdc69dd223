// picture_scenes_test.cpp -- the picture scene and the slideshow: which picture each
// music time shows, the gap with the background alone, the switch at every
// boundary, and how a picture adds to the dark blue background.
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
#include "tests/support/scene_support.h"
#include "show/intro_scene.h"
#include "show/picture_scenes.h"
#include "show/scenes.h"

namespace {

struct Colour {
  uint8_t r, g, b;
  bool operator==(const Colour&) const = default;
};

constexpr Colour kBackground{0, 0, 10};

// A colour per window, unique within and across both scenes.
Colour WindowColour(int scene, size_t window) {
  return {static_cast<uint8_t>(40 + 20 * window), static_cast<uint8_t>(scene == 0 ? 220 : 120),
          static_cast<uint8_t>(30 + 15 * window)};
}

Colour OverBackground(Colour picture) {
  return {picture.r, picture.g, static_cast<uint8_t>(std::min(255, picture.b + 10))};
}

float Below(float t) { return std::nextafter(t, 0.0f); }

class PictureScenes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    headless::Reset();
    ASSERT_TRUE(offscreen::Open(160, 120));
    LoadIntroScene();  // first, as at start-up: it loads bitmap 201 too
    LoadPictureScene();
    LoadSlideshowScene();
  }
  static void TearDownTestSuite() {
    ReleaseIntroScene();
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

TEST_F(PictureScenes, PictureSceneShowsItsTwoPicturesWithTheGapBetween) {
  const Colour first = OverBackground(WindowColour(0, 1));   // bitmap 198
  const Colour second = OverBackground(WindowColour(0, 0));  // bitmap 138
  struct Case {
    float t;
    Colour expected;
  };
  const Case cases[] = {
      {41.16f, first},         {Below(51.86f), first},    {51.86f, kBackground},
      {51.865f, kBackground},  {Below(51.87f), kBackground}, {51.87f, second},
      {58.58f, second},        {Below(58.59f), second},
  };
  for (const Case& c : cases) {
    const auto colour = FrameColour(RenderPictureScene, c.t);
    ASSERT_TRUE(colour) << "t = " << c.t << ": frame not of one colour";
    EXPECT_EQ(*colour, c.expected) << "t = " << c.t << ": " << int(colour->r) << " "
                                   << int(colour->g) << " " << int(colour->b);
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
  const auto last = FrameColour(RenderSlideshowScene, Below(123.45f));
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, OverBackground(WindowColour(1, slideshowSchedule.size() - 1)));
}

TEST_F(PictureScenes, SchedulesShowTheBitmapsOfTheirWindows) {
  // Bitmaps by time, independent of how the tables are laid out.
  struct Case {
    float t;
    uint16_t bitmap;
  };
  const Case picture[] = {{41.16f, 198}, {51.87f, 138}};
  const Case slideshow[] = {{58.59f, 201}, {65.02f, 203}, {71.02f, 206}, {78.02f, 209}, {85.02f, 210},
                            {91.02f, 211}, {100.02f, 106}, {108.02f, 212}, {116.02f, 213}};
  auto shown = [](std::span<const PictureSpan> schedule, float t) {
    std::vector<uint16_t> bitmaps;
    for (const PictureSpan& w : schedule)
      if (SpanHolds(w, t)) bitmaps.push_back(w.resourceId);
    return bitmaps;
  };
  for (const Case& c : picture) EXPECT_EQ(shown(pictureSchedule, c.t), std::vector<uint16_t>{c.bitmap});
  for (const Case& c : slideshow)
    EXPECT_EQ(shown(slideshowSchedule, c.t), std::vector<uint16_t>{c.bitmap});
}

TEST_F(PictureScenes, WhitePictureStaysWhiteAndBlackLeavesTheBackground) {
  scene_test::FillTexture(slideshowTextures[0], 255, 255, 255);
  scene_test::FillTexture(slideshowTextures[1], 0, 0, 0);
  EXPECT_EQ(FrameColour(RenderSlideshowScene, 60.0f), (Colour{255, 255, 255}));
  EXPECT_EQ(FrameColour(RenderSlideshowScene, 66.0f), kBackground);
}

TEST_F(PictureScenes, PictureCoversTheFrameWhateverCullingAndDepthStateItFinds) {
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_NEVER);
  const auto colour = FrameColour(RenderPictureScene, 45.0f);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  ASSERT_TRUE(colour);
  EXPECT_EQ(*colour, OverBackground(WindowColour(0, 1)));
}

TEST_F(PictureScenes, LoadersMakeOneTextureForEveryPictureInLoadOrder) {
  // Fresh names in a fresh context come in increasing order, so the names tell the
  // order the bitmaps were loaded in.
  auto nameOf = [](std::span<const PictureSpan> schedule, std::span<const GLuint> names,
                   uint16_t bitmap) {
    for (size_t i = 0; i < schedule.size(); ++i)
      if (schedule[i].resourceId == bitmap) return names[i];
    return GLuint{0};
  };
  std::vector<GLuint> loaded;
  for (const uint16_t id : {198, 138}) loaded.push_back(nameOf(pictureSchedule, pictureTextures, id));
  for (const uint16_t id : {201, 106, 203, 206, 209, 210, 211, 212, 213})
    loaded.push_back(nameOf(slideshowSchedule, slideshowTextures, id));
  for (size_t i = 0; i < loaded.size(); ++i) {
    EXPECT_NE(loaded[i], 0u) << i;
    if (i > 0) {
      EXPECT_GT(loaded[i], loaded[i - 1]) << i;
    }
  }
  // The slideshow's 201 is a texture of its own, not the intro's.
  EXPECT_NE(nameOf(slideshowSchedule, slideshowTextures, 201), GetIntroSceneTextures().meshBase);
}

}  // namespace
