// overlay_test.cpp -- the additive overlay quad: where it lands, how it adds, when
// it is culled or hidden, and the GL state it leaves behind.
#include "render/overlay.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/headless/offscreen.h"
#include "render/bitmap_texture.h"
#include "render/gl.h"
#include "tests/support/bmp_builder.h"

namespace {

// A texture of one colour, complete without mipmaps.
GLuint SolidTexture(uint8_t r, uint8_t g, uint8_t b) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const std::array<uint8_t, 4> texel{r, g, b, 255};
  // Sets unpack alignment 1 for the upload and leaves it set for later uploads in the same test.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
  // A linear minifying filter makes the single level complete; the default filter would want
  // mipmaps and leave the texture unusable.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // Unbinds, so DrawOverlay has to bind the texture itself.
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

void ClearTo(float r, float g, float b) {
  glClearColor(r, g, b, 1.0f);
  // Depth is cleared to the far value too, so a depth test starts from 1.0 everywhere.
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Allows one step either way for rounding in filtering and blending, e.g. 50 to 52 pass for an
// expected 51.
bool Near(uint8_t value, int expected) { return value >= expected - 1 && value <= expected + 1; }

class Overlay : public ::testing::Test {
 protected:
  // Every pixel coordinate in the Overlay tests assumes this 800 x 600 frame.
  void SetUp() override { ASSERT_TRUE(offscreen::Open(800, 600)); }
  void TearDown() override { offscreen::Close(); }
};

class OverlayAtWindowSize : public ::testing::TestWithParam<std::array<int, 2>> {
 protected:
  void SetUp() override { ASSERT_TRUE(offscreen::Open(GetParam()[0], GetParam()[1])); }
  void TearDown() override { offscreen::Close(); }
};

// A 640 x 427 picture with a colour per quadrant lands stretched over the whole
// viewport, upright and unmirrored, whatever the window's size.
TEST_P(OverlayAtWindowSize, FullSizeQuadCoversTheViewportWithThePictureUpright) {
  const auto file = MakeBmp(640, 427, [](int x, int y) {
    // Rows with y below 213 are expected at the top of the frame, so they hold the two top
    // quadrants.
    const bool top = y < 213;
    const bool left = x < 320;
    if (top) return left ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
    return left ? Rgb{0, 0, 255} : Rgb{255, 255, 255};
  });
  const GLuint picture = LoadBitmapTextureFromFile(file);
  ASSERT_NE(picture, 0u);
  ClearTo(0, 0, 0);
  // Intensity 1 and half size 1 at centre 0, 0 span the whole viewport.
  DrawOverlay(picture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);

  const int w = offscreen::Width();
  const int h = offscreen::Height();
  const auto frame = offscreen::ReadPixels();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &frame[(static_cast<size_t>(y) * w + x) * 4];
      // The darkest quadrant colour, blue, sums to 255, so any covered pixel passes and only the
      // black clear fails.
      ASSERT_GT(p[0] + p[1] + p[2], 200) << "uncovered pixel " << x << ", " << y;
    }
  }
  struct Probe {
    int x, y;
    offscreen::Pixel colour;
  };
  // Rows are bottom-up: y = h - 1 is the top of the frame. The outermost pixels
  // are left out: there the bilinear filter reaches across the repeating edge.
  const int e = 4;
  const Probe probes[] = {
      {e, h - 1 - e, {255, 0, 0, 0}},
      {w / 4, h * 3 / 4, {255, 0, 0, 0}},
      {w - 1 - e, h - 1 - e, {0, 255, 0, 0}},
      {w * 3 / 4, h * 3 / 4, {0, 255, 0, 0}},
      {e, e, {0, 0, 255, 0}},
      {w / 4, h / 4, {0, 0, 255, 0}},
      {w - 1 - e, e, {255, 255, 255, 0}},
      {w * 3 / 4, h / 4, {255, 255, 255, 0}},
  };
  for (const Probe& probe : probes) {
    const offscreen::Pixel p = offscreen::ReadPixel(probe.x, probe.y);
    EXPECT_TRUE(Near(p.r, probe.colour.r) && Near(p.g, probe.colour.g) && Near(p.b, probe.colour.b))
        << "at " << probe.x << ", " << probe.y << ": " << int(p.r) << " " << int(p.g) << " "
        << int(p.b);
  }
}

// Both sizes are 4:3, and probe positions scale with the frame so one set of probes serves both.
INSTANTIATE_TEST_SUITE_P(WindowSizes, OverlayAtWindowSize,
                         ::testing::Values(std::array<int, 2>{800, 600},
                                           std::array<int, 2>{1024, 768}));

// Frame is the clear colour in 0..1, texel the texture's bytes, expected the bytes read back.
struct AddCase {
  const char* name;
  std::array<float, 3> frame;
  std::array<uint8_t, 3> texel;
  float intensity;
  std::array<int, 3> expected;
};

TEST_F(Overlay, AddsTexelTimesIntensityAndSaturates) {
  // Expected is frame x 255 plus texel x intensity, capped at 255: 0.2 x 255 = 51 stays 51 at
  // intensity 0, 200 x 0.5 = 100, and 0.8 x 255 = 204 plus 200 saturates at 255.
  const AddCase cases[] = {
      {"intensity 0 leaves the frame", {0.2f, 0.4f, 0.6f}, {255, 255, 255}, 0.0f, {51, 102, 153}},
      {"black adds nothing", {0.2f, 0.4f, 0.6f}, {0, 0, 0}, 1.0f, {51, 102, 153}},
      {"half intensity", {0, 0, 0}, {200, 100, 50}, 0.5f, {100, 50, 25}},
      {"full strength over black", {0, 0, 0}, {200, 100, 50}, 1.0f, {200, 100, 50}},
      {"bright over bright saturates", {0.8f, 0.8f, 0.8f}, {200, 255, 100}, 1.0f, {255, 255, 255}},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GLuint texture = SolidTexture(c.texel[0], c.texel[1], c.texel[2]);
    ClearTo(c.frame[0], c.frame[1], c.frame[2]);
    DrawOverlay(texture, c.intensity, 1.0f, 0.0f, 0.0f, 0.0f);
    // Two opposite corners and the centre, so the whole quad is shown to add the same amount.
    for (const auto& [x, y] : {std::array<int, 2>{0, 0}, {400, 300}, {799, 599}}) {
      const offscreen::Pixel p = offscreen::ReadPixel(x, y);
      EXPECT_TRUE(Near(p.r, c.expected[0]) && Near(p.g, c.expected[1]) && Near(p.b, c.expected[2]))
          << int(p.r) << " " << int(p.g) << " " << int(p.b);
    }
  }
}

TEST_F(Overlay, ClockwiseQuadIsCulledOnlyWithBackFaceCulling) {
  const GLuint white = SolidTexture(255, 255, 255);
  struct CullCase {
    bool enabled;
    GLenum face;
    bool drawn;
  };
  // Culling off draws, culling front faces draws, and only culling back faces removes the quad, so
  // it is wound clockwise on screen.
  for (const CullCase c : {CullCase{false, GL_BACK, true}, CullCase{true, GL_FRONT, true},
                           CullCase{true, GL_BACK, false}}) {
    ClearTo(0, 0, 0);
    if (c.enabled)
      glEnable(GL_CULL_FACE);
    else
      glDisable(GL_CULL_FACE);
    glCullFace(c.face);
    DrawOverlay(white, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(offscreen::ReadPixel(400, 300).r, c.drawn ? 255 : 0)
        << "culling " << c.enabled << " face " << c.face;
  }
}

TEST_F(Overlay, SmallQuadLandsWhereItsCentreAndHalfSizePutIt) {
  const GLuint white = SolidTexture(255, 255, 255);
  ClearTo(0, 0, 0);
  // x from 0 to 0.5 and y from -0.5 to 0: pixels 400..600 across, 150..300 up.
  DrawOverlay(white, 1.0f, 0.25f, 0.25f, -0.25f, 0.0f);
  // Each probe sits ten pixels inside or outside one edge: 410 and 590 inside the span 400..600,
  // 390 and 610 outside; 160 and 290 inside 150..300, 140 and 310 outside.
  EXPECT_EQ(offscreen::ReadPixel(410, 160).r, 255);
  EXPECT_EQ(offscreen::ReadPixel(590, 290).r, 255);
  EXPECT_EQ(offscreen::ReadPixel(390, 160).r, 0);
  EXPECT_EQ(offscreen::ReadPixel(610, 160).r, 0);
  EXPECT_EQ(offscreen::ReadPixel(410, 140).r, 0);
  EXPECT_EQ(offscreen::ReadPixel(410, 310).r, 0);
}

TEST_F(Overlay, LeavesMatricesAsFoundAndTheStateItDescribes) {
  const GLuint texture = SolidTexture(10, 20, 30);
  // Non-identity matrices on both stacks, so a restore that merely loaded identity would be
  // caught.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -0.75, 0.75, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, -3);
  glRotatef(30, 0, 1, 0);
  std::array<float, 16> projection{};
  std::array<float, 16> modelview{};
  glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
  // Texturing on, depth writes off and blending off are the opposite of what the overlay is
  // expected to leave, so each check below sees a change.
  glEnable(GL_TEXTURE_2D);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);

  DrawOverlay(texture, 0.75f, 1.0f, 0.0f, 0.0f, 0.0f);

  std::array<float, 16> after{};
  glGetFloatv(GL_PROJECTION_MATRIX, after.data());
  EXPECT_EQ(after, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, after.data());
  EXPECT_EQ(after, modelview);
  GLint value = 0;
  glGetIntegerv(GL_MATRIX_MODE, &value);
  // The overlay leaves projection as the current matrix mode even though modelview was current
  // before the call.
  EXPECT_EQ(value, GL_PROJECTION);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &value);
  // Depth 1 on both stacks means any matrix pushed during the call was popped again.
  EXPECT_EQ(value, 1);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &value);
  EXPECT_EQ(value, 1);

  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  glGetIntegerv(GL_BLEND_SRC, &value);
  EXPECT_EQ(value, GL_ONE);
  glGetIntegerv(GL_BLEND_DST, &value);
  EXPECT_EQ(value, GL_ONE);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
  EXPECT_EQ(static_cast<GLuint>(value), texture);
  GLboolean depthMask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  EXPECT_EQ(depthMask, GL_TRUE);
  std::array<float, 4> colour{};
  glGetFloatv(GL_CURRENT_COLOR, colour.data());
  // The current colour is the intensity in all four channels.
  EXPECT_EQ(colour, (std::array<float, 4>{0.75f, 0.75f, 0.75f, 0.75f}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Overlay, DepthTestHidesItBehindNearerGeometryAndItWritesNoDepth) {
  const GLuint grey = SolidTexture(64, 64, 64);
  ClearTo(0, 0, 0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // Black geometry on the left half at window depth 0.25, nearer than the overlay's 0.5.
  glColor3f(0, 0, 0);
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, -0.5f);
  glVertex3f(0, -1, -0.5f);
  glVertex3f(0, 1, -0.5f);
  glVertex3f(-1, 1, -0.5f);
  glEnd();

  // Two overlays in one frame: neither hides the other, both add.
  DrawOverlay(grey, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
  // The second overlay still passes GL_LESS because the first left depth at 1.0, so the right half
  // reads 64 + 64 = 128.
  DrawOverlay(grey, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);

  // On the left both overlays fail the depth test against 0.25 and the pixel stays black.
  EXPECT_EQ(offscreen::ReadPixel(200, 300).r, 0);
  EXPECT_EQ(offscreen::ReadPixel(600, 300).r, 128);
  float depth = 0.0f;
  glReadPixels(600, 300, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  // Depth on the right stays at the cleared 1.0, so neither overlay wrote depth.
  EXPECT_EQ(depth, 1.0f);
}

}  // namespace
