// timeline_frames_test.cpp -- the timeline drawing real frames offscreen: which scene
// a music time shows, frames without a scene, and the GL state a scene may and may
// not hand on to the next frame.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "audio/music.h"
#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "render/gl.h"
#include "show/picture_scenes.h"
#include "show/scenes.h"
#include "show/show.h"
#include "show/timeline.h"
#include "tests/support/scene_support.h"

namespace {

using Matrix = std::array<float, 16>;

enum class Scene { None, Intro, Cube, Picture, Slideshow, Tunnel };

// The scene a renderer draws, as DrawnScene tells it from the frame.
Scene SceneOf(void (*renderer)()) {
  if (renderer == RenderIntroScene) return Scene::Intro;
  if (renderer == RenderCubeScene) return Scene::Cube;
  if (renderer == RenderPictureScene) return Scene::Picture;
  if (renderer == RenderSlideshowScene) return Scene::Slideshow;
  if (renderer == RenderTunnelScene) return Scene::Tunnel;
  return Scene::None;
}

const char* Name(Scene scene) {
  constexpr const char* names[] = {"none", "intro", "cube", "picture", "slideshow", "tunnel"};
  return names[static_cast<int>(scene)];
}

Matrix Current(GLenum which) {
  Matrix m{};
  glGetFloatv(which, m.data());
  return m;
}

constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix Perspective(double fovy) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluPerspective(fovy, 1.33333, 1, 5000);
  const Matrix m = Current(GL_PROJECTION_MATRIX);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  return m;
}

void ResetMatrices() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

class TimelineFrames : public ::testing::Test {
 protected:
  static constexpr uint8_t kPictureRed = 200;      // every picture-scene texture
  static constexpr uint8_t kSlideshowGreen = 200;  // every slideshow texture

  static void SetUpTestSuite() {
    headless::Reset();
    ASSERT_TRUE(offscreen::Open(160, 120));
    scene_test::SetClocks(0.0f, 5.0f, 1.0 / 60.0);
    LoadShow(WarmUp::kSkip);
    // The two picture scenes differ only in their pictures; these colours tell them apart.
    for (const GLuint t : pictureTextures) scene_test::FillTexture(t, kPictureRed, 0, 0);
    for (const GLuint t : slideshowTextures) scene_test::FillTexture(t, 0, kSlideshowGreen, 0);
  }
  static void TearDownTestSuite() {
    ReleaseShow();
    offscreen::Close();
  }

  // A frame filled with a colour no scene draws, and identity matrices.
  static void PrepareFrame() {
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    ResetMatrices();
  }

  static bool FrameIsUntouched() {
    const auto frame = offscreen::ReadPixels();
    for (size_t i = 0; i < frame.size(); i += 4) {
      if (frame[i] != 255 || frame[i + 1] != 0 || frame[i + 2] != 255) return false;
    }
    return true;
  }

  // Which scene drew the frame, from what each leaves behind: the cube and the
  // tunnel set their own projections, the intro multiplies its perspective into the
  // modelview matrix, the picture scenes leave both matrices alone and show their
  // pictures.
  static Scene DrawnScene() {
    const Matrix projection = Current(GL_PROJECTION_MATRIX);
    const Matrix modelview = Current(GL_MODELVIEW_MATRIX);
    if (projection == Perspective(75)) return Scene::Cube;
    if (projection == Perspective(65)) return Scene::Tunnel;
    if (projection != kIdentity) return Scene::None;
    if (modelview != kIdentity) return Scene::Intro;
    const offscreen::Pixel p = offscreen::ReadPixel(80, 60);
    if (p.r == kPictureRed && p.g == 0 && p.b == 10) return Scene::Picture;
    if (p.r == 0 && p.g == kSlideshowGreen && p.b == 10) return Scene::Slideshow;
    return Scene::None;
  }
};

TEST_F(TimelineFrames, MusicTimeShowsTheSceneOfItsSlot) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto below = [](float bound) { return std::nextafter(bound, 0.0f); };
  struct Case {
    float t;
    Scene scene;
  };
  std::vector<Case> cases = {
      {0.0f, Scene::None},
      {-1.0f, Scene::None},
      {nan, Scene::None},
      {1000.0f, SceneOf(timelineSlots.back().render)},
  };
  // At each bound the slot it starts, one float below it the slot before.
  for (size_t i = 1; i < timelineSlots.size(); ++i) {
    const float bound = timelineSlots[i].start;
    cases.push_back({below(bound), SceneOf(timelineSlots[i - 1].render)});
    cases.push_back({bound, SceneOf(timelineSlots[i].render)});
  }
  for (const Case& c : cases) {
    PrepareFrame();
    scene_test::SetClocks(c.t, 5.0f, 1.0 / 60.0);
    RenderSceneAtMusicTime();
    const Scene drawn = DrawnScene();
    EXPECT_EQ(drawn, c.scene) << "t = " << c.t << ": drew " << Name(drawn) << ", expected "
                              << Name(c.scene);
    if (c.scene == Scene::None) {
      EXPECT_TRUE(FrameIsUntouched()) << "t = " << c.t;
    }
  }
}

TEST_F(TimelineFrames, RefreshesMusicTimeBeforePickingTheScene) {
  // With no music stream the position reads as 0, which shows no scene, whatever
  // the previous frame's time was.
  ASSERT_EQ(musicStream, 0u);
  PrepareFrame();
  scene_test::SetClocks(50.0f, 5.0f, 1.0 / 60.0);
  RenderTimeline();
  EXPECT_EQ(musicSeconds, 0.0f);
  EXPECT_TRUE(FrameIsUntouched());
}

// The GL attribute state a frame may change; all of it must be as before the scene.
std::vector<float> AttributeState() {
  std::vector<float> state;
  auto add = [&](GLenum what, int count) {
    std::array<float, 16> v{};
    glGetFloatv(what, v.data());
    state.insert(state.end(), v.begin(), v.begin() + count);
  };
  for (const GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_FOG, GL_BLEND, GL_LINE_SMOOTH,
                           GL_LIGHTING, GL_ALPHA_TEST, GL_POLYGON_OFFSET_FILL}) {
    state.push_back(glIsEnabled(cap));
  }
  for (const auto& [what, count] : std::initializer_list<std::pair<GLenum, int>>{
           {GL_BLEND_SRC, 1},         {GL_BLEND_DST, 1},
           {GL_DEPTH_FUNC, 1},        {GL_DEPTH_WRITEMASK, 1},
           {GL_COLOR_CLEAR_VALUE, 4}, {GL_CULL_FACE_MODE, 1},
           {GL_FRONT_FACE, 1},        {GL_POLYGON_MODE, 2},
           {GL_LINE_WIDTH, 1},        {GL_CURRENT_COLOR, 4},
           {GL_FOG_MODE, 1},          {GL_FOG_START, 1},
           {GL_FOG_END, 1},           {GL_FOG_COLOR, 4},
           {GL_LINE_SMOOTH_HINT, 1},  {GL_PERSPECTIVE_CORRECTION_HINT, 1},
           {GL_MATRIX_MODE, 1},       {GL_ACTIVE_TEXTURE, 1},
           {GL_SHADE_MODEL, 1},       {GL_VIEWPORT, 4}}) {
    add(what, count);
  }
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  for (const GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
    glActiveTexture(unit);
    state.push_back(glIsEnabled(GL_TEXTURE_2D));
    add(GL_TEXTURE_BINDING_2D, 1);
    GLfloat env[4] = {};
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
    state.push_back(env[0]);
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_COMBINE_RGB, env);
    state.push_back(env[0]);
  }
  glActiveTexture(static_cast<GLenum>(active));
  return state;
}

TEST_F(TimelineFrames, NoSceneHandsItsAttributeStateToTheNextFrame) {
  for (const float t : {10.0f, 20.0f, 30.0f, 50.0f, 80.0f, 130.0f}) {
    PrepareFrame();
    const auto before = AttributeState();
    scene_test::SetClocks(t, 20.0f, 1.0 / 60.0);
    RenderSceneAtMusicTime();
    const auto after = AttributeState();
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(after[i], before[i]) << "t = " << t << " item " << i;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "t = " << t;
  }
}

TEST_F(TimelineFrames, MatricesASceneLeavesCarryIntoTheNextFrame) {
  PrepareFrame();
  scene_test::SetClocks(30.0f, 20.0f, 1.0 / 60.0);
  RenderSceneAtMusicTime();
  const Matrix projection = Current(GL_PROJECTION_MATRIX);
  const Matrix modelview = Current(GL_MODELVIEW_MATRIX);
  ASSERT_EQ(projection, Perspective(75));
  ASSERT_NE(modelview, kIdentity);

  // The picture scene sets no camera; it finds, and leaves, the cube's matrices.
  scene_test::SetClocks(50.0f, 20.0f, 1.0 / 60.0);
  RenderSceneAtMusicTime();
  EXPECT_EQ(Current(GL_PROJECTION_MATRIX), projection);
  EXPECT_EQ(Current(GL_MODELVIEW_MATRIX), modelview);
  // And its picture still covers the frame: the overlay draws with its own identity matrices.
  const offscreen::Pixel p = offscreen::ReadPixel(5, 5);
  EXPECT_EQ(p.r, kPictureRed);
}

}  // namespace
