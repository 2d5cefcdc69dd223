// intro_scene_test.cpp -- frames of the intro scene drawn offscreen: the background, the
// two additive title quads, the gate at 13.73 s with the drifting aim point and the
// rising invitation text, the limits of both moving values, and the knot of the mesh
// passes with what it leaves of the title and the text. The tests of the title's and
// the text's geometry hide the knot (the mesh's own flag) to see them alone.
#include "show/intro_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "render/bitmap_texture.h"
#include "render/multitexture.h"
#include "resources/bitmap_ids.h"
#include "resources/embedded_bitmaps.h"
#include "show/intro_mesh.h"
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
  static void HideKnot() { GetIntroMesh().hidden = 1; }

  IntroSceneTextures textures{};
};

bool IsBackground(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 10; }

TEST_F(IntroScene, BeforeTheGateOnlyTheBackgroundAndTitleShowNothingMoves) {
  HideKnot();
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
  HideKnot();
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
  HideKnot();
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
  HideKnot();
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
  HideKnot();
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

// The knot's own colours, from textures the test decides: unit 0's picture plus unit 1's
// grey, centred on grey, as the scene's combiner adds them.
constexpr uint8_t kBase[3] = {100, 150, 200};
constexpr uint8_t kScroll = 160;
constexpr int kKnot[3] = {kBase[0] + kScroll - 128, kBase[1] + kScroll - 128,
                          kBase[2] + kScroll - 128};

bool IsKnotSurface(const uint8_t* p) {
  return std::abs(p[0] - kKnot[0]) <= 2 && std::abs(p[1] - kKnot[1]) <= 2 &&
         std::abs(p[2] - kKnot[2]) <= 2;
}
bool IsOutline(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

// Where the title's centre lands on screen, and how squarely its plane faces the
// camera (1 face on, 0 edge on), at this aim point and animation time.
struct TitleView {
  int x, y;
  double facing;
};
TitleView ViewOfTitle(float aimX, float t) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRotatef(62.43f * t, 0, 0, 1);
  glRotatef(43.43f * t, 0, 1, 0);
  glRotatef(39.43f * t, 1, 0, 0);
  glRotatef(45, 0, 0, 1);
  glRotatef(70, 1, 0, 0);
  GLdouble turned[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, turned);
  glLoadIdentity();
  gluPerspective(75.0, 1.33333, 1.0, 5000.0);
  gluLookAt(0, 0, -1300, aimX, -50, 0, 0, 1, 0);
  GLdouble modelview[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glPopMatrix();
  GLdouble wx, wy, wz;
  gluProject(0.0, 0.0, 0.0, modelview, projection, viewport, &wx, &wy, &wz);
  // The camera looks along +z: the plane's normal (the third column) against it.
  return {static_cast<int>(wx), static_cast<int>(wy), std::fabs(turned[10])};
}

struct KnotMoment {
  float music, anim;
};
// Before the gate and after it (the text then rides over the knot), at moments when the
// title faces the camera at least half-way.
constexpr KnotMoment kKnotMoments[] = {{6.0f, 6.3f}, {7.2f, 7.5f}, {21.2f, 21.5f}};

TEST_F(IntroScene, KnotShowsOutlinesAndTheCombinedTexturesAroundTheTitlesMiddle) {
  FillTexture(textures.meshBase, kBase[0], kBase[1], kBase[2]);
  FillTexture(textures.meshScroll, kScroll, kScroll, kScroll);
  FillTexture(textures.title, 0, 0, 0);
  FillTexture(textures.text, 0, 0, 0);
  for (const KnotMoment& moment : kKnotMoments) {
    SCOPED_TRACE(moment.anim);
    lookAtX = 20.0f;
    Draw(moment.music, moment.anim, 0.0);
    const Frame frame = Frame::Read();
    int surface = 0, outline = 0, other = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = frame.At(x, y);
        if (IsKnotSurface(p)) {
          ++surface;
        } else if (IsOutline(p)) {
          ++outline;
        } else if (!IsBackground(p)) {
          ++other;
        }
      }
    }
    // A ring small enough to stay in view at every turn: a few hundredths of the frame.
    EXPECT_GT(surface, kWidth * kHeight / 40);
    EXPECT_GT(outline, kWidth * kHeight / 200);
    // Nothing but the knot's surface, its outlines and the background: the knot's
    // colour is the combination and nothing else draws with these textures.
    EXPECT_EQ(other, 0);

    const TitleView title = ViewOfTitle(lookAtX, moment.anim);
    ASSERT_GT(title.facing, 0.5);
    for (int dy = -10; dy <= 10; ++dy)
      for (int dx = -10; dx <= 10; ++dx)
        ASSERT_TRUE(IsBackground(frame.At(title.x + dx, title.y + dy)))
            << "the knot covers the title's middle at " << title.x + dx << "," << title.y + dy;
  }
}

// Frames drawn with and without the knot differ only where the knot lies (its surface
// and outlines, found from a frame with the title and the text black); the invitation
// text stays on top of it wherever they meet.
TEST_F(IntroScene, AwayFromTheKnotTitleAndTextAreAsWithoutIt) {
  FillTexture(textures.meshBase, kBase[0], kBase[1], kBase[2]);
  FillTexture(textures.meshScroll, kScroll, kScroll, kScroll);
  int textOverKnot = 0;
  for (const KnotMoment& moment : kKnotMoments) {
    SCOPED_TRACE(moment.anim);
    auto draw = [&](uint8_t title, uint8_t text, int hidden) {
      FillTexture(textures.title, title, title, title);
      FillTexture(textures.text, text, text, text);
      GetIntroMesh().hidden = hidden;
      lookAtX = 20.0f;
      textSlide = 1.0f;
      Draw(moment.music, moment.anim, 0.0);
      return Frame::Read();
    };
    const Frame knotAlone = draw(0, 0, 0);
    const Frame with = draw(90, 255, 0);
    const Frame without = draw(90, 255, 1);

    // The knot's pixels, widened by the outline's half width and its smoothing.
    std::vector<bool> knot(static_cast<size_t>(kWidth) * kHeight, false);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (!IsBackground(knotAlone.At(x, y)))
          for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
              if (x + dx >= 0 && x + dx < kWidth && y + dy >= 0 && y + dy < kHeight)
                knot[static_cast<size_t>(y + dy) * kWidth + x + dx] = true;

    int titlePixels = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* a = with.At(x, y);
        const uint8_t* b = without.At(x, y);
        const bool white = b[0] == 255 && b[1] == 255 && b[2] == 255;
        if (white) {
          // The text overlay: white with the knot under it too.
          ASSERT_TRUE(a[0] == 255 && a[1] == 255 && a[2] == 255) << x << "," << y;
          if (knot[static_cast<size_t>(y) * kWidth + x]) ++textOverKnot;
        } else if (!knot[static_cast<size_t>(y) * kWidth + x]) {
          ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << x << "," << y;
          if (!IsBackground(b)) ++titlePixels;
        }
      }
    }
    // The title is still there beside the knot.
    EXPECT_GT(titlePixels, kWidth * kHeight / 10);
  }
  EXPECT_GT(textOverKnot, 100);
}

// A box on screen in the -1..1 coordinates the overlay draws in.
struct Box {
  double left, right, bottom, top;
};

// The invitation's lines where the overlay lays them with its centre at y = -slide:
// runs of texel rows of the real bitmap that hold lit texels, each as wide as its lit
// texels reach, widened by two texels for the filtering.
std::vector<Box> InvitationLines(float slide) {
  const std::optional<BitmapPixels> bitmap =
      ParseBitmapFile(resources::FindEmbeddedBitmap(kInvitationBitmap));
  EXPECT_TRUE(bitmap.has_value());
  if (!bitmap) return {};
  const auto rowBytes = static_cast<size_t>(BitmapRowBytes(static_cast<uint64_t>(bitmap->width)));
  std::vector<Box> lines;
  bool inLine = false;
  for (int32_t row = 0; row < bitmap->height; ++row) {  // bottom row first, as t runs
    int first = bitmap->width, last = -1;
    for (int32_t x = 0; x < bitmap->width; ++x) {
      const uint8_t* texel = &bitmap->rows[static_cast<size_t>(row) * rowBytes + 3 * x];
      if (texel[0] > 24 || texel[1] > 24 || texel[2] > 24) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
    if (last < 0) {
      inLine = false;
      continue;
    }
    const double texelX = 2.0 / bitmap->width, texelY = 2.0 / bitmap->height;
    const Box rowBox{-1.25 + texelX * (first - 2), -1.25 + texelX * (last + 3),
                     -slide - 1.0 + texelY * (row - 2), -slide - 1.0 + texelY * (row + 3)};
    if (!inLine) lines.push_back(rowBox);
    Box& line = lines.back();
    line = {std::min(line.left, rowBox.left), std::max(line.right, rowBox.right),
            std::min(line.bottom, rowBox.bottom), std::max(line.top, rowBox.top)};
    inLine = true;
  }
  return lines;
}

// The matrix the mesh passes draw through: the perspective, the camera at this aim
// point, the tumbling at this animation time and the mesh scale.
std::array<double, 16> MeshPassMatrix(float aimX, float t) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  gluPerspective(75.0, 1.33333, 1.0, 5000.0);
  gluLookAt(0.0, 0.0, -1300.0, aimX, -50.0, 0.0, 0.0, 1.0, 0.0);
  glRotatef(62.43f * t, 0, 0, 1);
  glRotatef(43.43f * t, 0, 1, 0);
  glRotatef(39.43f * t, 1, 0, 0);
  glScalef(4.5f, 4.5f, 4.5f);
  std::array<double, 16> m{};
  glGetDoublev(GL_MODELVIEW_MATRIX, m.data());
  glPopMatrix();
  return m;
}

struct PlayedRun {
  double lead;  // how far the animation clock runs ahead of the music
  int fps;
};
const PlayedRun kRuns[] = {{0.3, 60}, {1.7, 24}};

// Where a point of the mesh lies against the title quads drawn in the same frame: x and
// y in their plane, z off it, in the mesh's units (the quads' tilts and spin undone).
std::array<double, 3> InTitleFrame(const MeshVector3& p, float t) {
  auto turn = [](double degrees, double& a, double& b) {
    const double r = -degrees * 3.141592653589793 / 180.0;
    const double a2 = a * std::cos(r) - b * std::sin(r);
    b = a * std::sin(r) + b * std::cos(r);
    a = a2;
  };
  double x = p.x, y = p.y, z = p.z;
  turn(45.0, x, y);
  turn(70.0, y, z);
  turn(t, x, y);
  return {x, y, z};
}

// Closer to the title's plane than this, in the mesh's units, a face and the quads fall
// into the same steps of a 16-bit depth buffer at the far side of the tumbling (about
// 1900 units from the eye, 4.5 to the mesh's unit) and their seam comes out jagged.
constexpr double kPlaneClearance = 12.0;

// The whole scene played as the show plays it, frame by frame at the music's own pace:
// after every frame the knot the scene placed, seen through that frame's camera, lies
// inside the view with a margin (every corner, so every triangle: the view is convex);
// beside the title and at its resting place no triangle of it comes near the title
// quads' plane inside their square; and once the invitation is up no triangle of it
// reaches a box of the text's lines.
TEST_F(IntroScene, KnotStaysInViewOffTheTitleAndOffTheInvitationsLines) {
  glViewport(0, 0, 1, 1);  // the pixels are not looked at
  const TexturedMesh& mesh = GetIntroMesh();
  const int32_t vertexCount = (introKnot.segments + 1) * (introKnot.sides + 1);
  constexpr double kSceneEnd = 27.45;
  for (const PlayedRun& run : kRuns) {
    SCOPED_TRACE(run.fps);
    lookAtX = 20.0f;
    textSlide = 1.0f;
    const double step = 1.0 / run.fps;
    int framesWithText = 0;
    for (int frame = 1; frame * step < kSceneEnd; ++frame) {
      const auto music = static_cast<float>(frame * step);
      const auto anim = static_cast<float>(frame * step + run.lead);
      Draw(music, anim, step);
      const std::array<double, 16> m = MeshPassMatrix(lookAtX, anim);
      std::vector<std::array<double, 2>> screen(static_cast<size_t>(vertexCount));
      for (int32_t v = 0; v < vertexCount; ++v) {
        const MeshVector3 p = mesh.vertices[v].position;
        const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        ASSERT_GT(w, 100.0) << "at " << music << " s vertex " << v;
        screen[v] = {x / w, y / w};
        ASSERT_LT(std::fabs(screen[v][0]), 0.97) << "at " << music << " s vertex " << v;
        ASSERT_LT(std::fabs(screen[v][1]), 0.97) << "at " << music << " s vertex " << v;
      }
      // Beside the title or at its resting place, not on the glide between them.
      const bool resting = textSlide > kIntroKnotGlideFrom || textSlide < kIntroKnotGlideTo - 0.01f;
      const double halfSize =
          200.0 + 50.0 * std::max(std::sin(2.0 * anim), std::sin(3.0 * static_cast<double>(anim)));
      for (int32_t f = 0; f < mesh.faceCount; ++f) {
        Box square{1e9, -1e9, 1e9, -1e9};
        double nearest = 1e9, farthest = -1e9;
        for (const int32_t index : mesh.faces[f].vertexIndex) {
          const std::array<double, 3> q = InTitleFrame(mesh.vertices[index].position, anim);
          square = {std::min(square.left, q[0]), std::max(square.right, q[0]),
                    std::min(square.bottom, q[1]), std::max(square.top, q[1])};
          nearest = std::min(nearest, q[2]);
          farthest = std::max(farthest, q[2]);
        }
        const bool overQuad = square.left < halfSize && square.right > -halfSize &&
                              square.bottom < halfSize && square.top > -halfSize;
        ASSERT_FALSE(resting && overQuad && nearest < kPlaneClearance &&
                     farthest > -kPlaneClearance)
            << "at " << music << " s face " << f << " lies " << nearest << " to " << farthest
            << " off the title's plane";
      }

      if (music <= kGate) continue;
      ++framesWithText;
      const std::vector<Box> lines = InvitationLines(textSlide);
      ASSERT_GE(lines.size(), 8u);
      for (int32_t f = 0; f < mesh.faceCount; ++f) {
        Box face{2.0, -2.0, 2.0, -2.0};
        for (const int32_t index : mesh.faces[f].vertexIndex) {
          face = {std::min(face.left, screen[index][0]), std::max(face.right, screen[index][0]),
                  std::min(face.bottom, screen[index][1]), std::max(face.top, screen[index][1])};
        }
        for (const Box& line : lines) {
          ASSERT_FALSE(face.left < line.right && line.left < face.right && face.bottom < line.top &&
                       line.bottom < face.top)
              << "at " << music << " s face " << f << " crosses the line from y " << line.bottom
              << " to " << line.top;
        }
      }
    }
    EXPECT_GT(framesWithText, 10 * run.fps);
  }
  glViewport(0, 0, kWidth, kHeight);
}

}  // namespace
