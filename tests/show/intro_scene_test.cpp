// intro_scene_test.cpp -- frames of the intro scene drawn offscreen: the background, the
// two additive title quads, the gate at 13.73 s with the drifting aim point and the
// rising invitation text, and the limits of both moving values.
#include "show/intro_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "render/multitexture.h"
#include "show/scenes.h"
#include "tests/support/scene_support.h"

namespace {

using scene_test::DrawFrame;
using scene_test::FillTexture;
using scene_test::Frame;

constexpr int kWidth = 400;
constexpr int kHeight = 300;
const float kGate = kIntroGateSeconds;
const float kJustAfterGate = std::nextafter(kGate, 100.0f);

class IntroScene : public scene_test::SceneTest {
 protected:
  IntroScene()
      : SceneTest(kWidth, kHeight, {LoadIntroScene, RenderIntroScene, ReleaseIntroScene}) {}
  void SetUp() override {
    SceneTest::SetUp();
    textures = GetIntroSceneTextures();
    lookAtX = 20.0f;
    textSlide = 1.0f;
  }
  void TearDown() override {
    SceneTest::TearDown();
    // Later tests in this program start from the show's initial values too.
    lookAtX = 20.0f;
    textSlide = 1.0f;
  }

  void Draw(float music, float anim, double delta) const { DrawScene(music, anim, delta); }

  IntroSceneTextures textures{};
};

bool IsBackground(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 10; }

TEST_F(IntroScene, BeforeTheGateOnlyTheBackgroundAndTitleShowNothingMoves) {
  FillTexture(textures.title, 0, 0, 0);  // title adds nothing: the frame is the background
  FillTexture(textures.text, 255, 255, 255);
  for (const float music : {0.5f, 13.0f, kGate}) {
    SCOPED_TRACE(music);
    Draw(music, 3.0f, 0.5);
    EXPECT_EQ(lookAtX, 20.0f);
    EXPECT_EQ(textSlide, 1.0f);
    const Frame frame = Frame::Read();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        ASSERT_TRUE(IsBackground(frame.At(x, y))) << "pixel " << x << "," << y;
  }
}

TEST_F(IntroScene, AtTimeZeroBothQuadsHaveHalfSize200AndAreOnlyTilted) {
  FillTexture(textures.title, 100, 100, 100);
  Draw(1.0f, 0.0f, 0.0);
  const Frame frame = Frame::Read();

  // The corners the quads must have: the camera, the 4.5 scale and the fixed tilts.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  gluPerspective(75.0, 1.33333, 1.0, 5000.0);
  gluLookAt(0, 0, -1300, 20, -50, 0, 0, 1, 0);
  glScalef(4.5f, 4.5f, 4.5f);
  glRotatef(45, 0, 0, 1);
  glRotatef(70, 1, 0, 0);
  GLdouble modelview[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glPopMatrix();

  // Just inside and just outside the quads' corners and edge midpoints, where on screen.
  int inside = 0, outside = 0;
  const std::pair<int, int> directions[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1},
                                            {0, -1},  {1, 0},  {0, 1}, {-1, 0}};
  for (const auto& [dx, dy] : directions) {
    for (const double scale : {0.95, 1.05}) {
      GLdouble wx, wy, wz;
      gluProject(200.0 * scale * dx, 200.0 * scale * dy, 0.0, modelview, projection, viewport, &wx,
                 &wy, &wz);
      const int x = static_cast<int>(std::floor(wx));
      const int y = static_cast<int>(std::floor(wy));
      if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
      const uint8_t* p = frame.At(x, y);
      if (scale < 1.0) {
        ++inside;
        // Both quads cover it and add: 2 x 100 over the background.
        EXPECT_NEAR(p[0], 200, 2) << "inside " << dx << "," << dy;
        EXPECT_NEAR(p[2], 210, 2) << "inside " << dx << "," << dy;
      } else {
        ++outside;
        EXPECT_TRUE(IsBackground(p)) << "outside " << dx << "," << dy;
      }
    }
  }
  EXPECT_GE(inside, 3);
  EXPECT_GE(outside, 3);

  // With equal sizes the two quads coincide: no pixel holds only one of them.
  int doubled = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = frame.At(x, y);
      EXPECT_FALSE(std::abs(p[0] - 100) <= 2) << "single quad at " << x << "," << y;
      if (std::abs(p[0] - 200) <= 2) ++doubled;
    }
  }
  EXPECT_GT(doubled, kWidth * kHeight / 20);
}

TEST_F(IntroScene, TitleQuadsAddWhereTheyOverlap) {
  FillTexture(textures.title, 100, 100, 100);
  // At t = 1 the half-sizes differ: 200 + 50 sin 2 against 200 + 50 sin 3.
  Draw(2.0f, 1.0f, 0.0);
  const Frame frame = Frame::Read();
  int single = 0, both = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = frame.At(x, y);
      if (IsBackground(p)) continue;
      if (std::abs(p[0] - 100) <= 2 && std::abs(p[2] - 110) <= 2) {
        ++single;
      } else if (std::abs(p[0] - 200) <= 2 && std::abs(p[2] - 210) <= 2) {
        ++both;
      } else {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1]) << ","
                      << int(p[2]);
        return;
      }
    }
  }
  EXPECT_GT(single, 0);
  EXPECT_GT(both, 0);
}

TEST_F(IntroScene, FirstFrameAfterTheGateMovesBothValuesAndShowsTheText) {
  FillTexture(textures.title, 0, 0, 0);
  FillTexture(textures.text, 255, 255, 255);
  const double d = 0.25;
  Draw(kJustAfterGate, 14.0f, d);
  EXPECT_FLOAT_EQ(lookAtX, 20.0f + 15.0f * 0.25f);
  EXPECT_FLOAT_EQ(textSlide, 1.0f - 0.125f * 0.25f);

  // The overlay spans y from -textSlide - 1 to -textSlide + 1 and x from -1.25 to 0.75:
  // its top edge at NDC 0.03125 is window row 154.69, its right edge column 350.
  const Frame frame = Frame::Read();
  auto white = [&](int x, int y) {
    const uint8_t* p = frame.At(x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  };
  EXPECT_TRUE(white(0, 0));
  EXPECT_TRUE(white(349, 154));
  EXPECT_TRUE(IsBackground(frame.At(349, 155)));
  EXPECT_TRUE(IsBackground(frame.At(350, 154)));
  EXPECT_TRUE(IsBackground(frame.At(kWidth - 1, kHeight - 1)));
}

TEST_F(IntroScene, ValuesStopPastTheirLimitsByAtMostOneStep) {
  struct Case {
    float lookAtX, textSlide;  // before the frame
    float lookAtXAfter, textSlideAfter;
  };
  const Case cases[] = {
      {339.5f, -1.2f, 354.5f, -1.325f},    // below the limits: one full step each
      {354.5f, -1.325f, 354.5f, -1.325f},  // past them: no further step
      {340.0f, -1.25f, 340.0f, -1.25f},    // exactly at them: stopped
  };
  FillTexture(textures.title, 0, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookAtX);
    lookAtX = c.lookAtX;
    textSlide = c.textSlide;
    Draw(20.0f, 20.0f, 1.0);
    EXPECT_FLOAT_EQ(lookAtX, c.lookAtXAfter);
    EXPECT_FLOAT_EQ(textSlide, c.textSlideAfter);
  }
}

TEST_F(IntroScene, LongFrameMovesByALargeStepAndEachFrameShowsItsOwnValue) {
  FillTexture(textures.title, 0, 0, 0);
  FillTexture(textures.text, 255, 255, 255);
  Draw(kJustAfterGate, 14.0f, 0.25);
  Draw(15.0f, 18.0f, 4.0);  // a 4-second stall
  EXPECT_FLOAT_EQ(lookAtX, 23.75f + 60.0f);
  EXPECT_FLOAT_EQ(textSlide, 0.96875f - 0.5f);
  // Text centre at y = -0.46875: top edge NDC 0.53125, row 229.69.
  const Frame frame = Frame::Read();
  EXPECT_EQ(frame.At(100, 229)[0], 255);
  EXPECT_TRUE(IsBackground(frame.At(100, 230)));
}

TEST_F(IntroScene, SceneUndoesItsTextureEnvironmentAndLineState) {
  // Drawn without the timeline's save and restore: what the scene restores itself.
  scene_test::SetClocks(5.0f, 5.0f, 0.02);
  RenderIntroScene();
  GLint value = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &value);
  EXPECT_EQ(value, GL_TEXTURE0_ARB);
  multitexture.glActiveTextureARB(GL_TEXTURE1_ARB);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
  EXPECT_EQ(value, GL_MODULATE);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  multitexture.glActiveTextureARB(GL_TEXTURE0_ARB);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLint polygonMode[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  EXPECT_EQ(polygonMode[0], GL_FILL);
  GLfloat lineWidth = 0;
  glGetFloatv(GL_LINE_WIDTH, &lineWidth);
  EXPECT_EQ(lineWidth, 1.0f);
  GLboolean depthMask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  EXPECT_EQ(depthMask, GL_TRUE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
