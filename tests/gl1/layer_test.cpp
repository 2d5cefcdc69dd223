// layer_test.cpp -- what is easy to get wrong in our GL 1.x subset over ES 3, drawn on
// an EGL context (the same one the subset's capture build uses): the matrix stacks
// and GLU's matrices, the attribute stacks, the texture combiners, fog, line polygon
// mode with culling, the depth read-back, uploads, calls outside the subset, and a
// context lost and given back empty.
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "gl1/state.h"
#include "platform/headless/offscreen.h"

// Inside the subset's namespace, unqualified GL names are the subset's; ES is ::glName.
namespace gl1 {
namespace {

constexpr int kSize = 32;

class Layer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(offscreen::Open(kSize, kSize)); }
  void TearDown() override { offscreen::Close(); }
};

// A texture of one colour, complete: a 2 x 2 level and its 1 x 1 level.
GLuint SolidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const std::array<uint8_t, 16> texels{r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  return name;
}

// A quad over the whole viewport at this depth, both units' coordinates set.
void FullScreenQuad(GLfloat z = 0.0f) {
  glBegin(GL_QUADS);
  const std::array<std::array<GLfloat, 2>, 4> corners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
  for (const auto& c : corners) {
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB, (c[0] + 1) / 2, (c[1] + 1) / 2);
    glMultiTexCoord2fARB(GL_TEXTURE1_ARB, (c[0] + 1) / 2, (c[1] + 1) / 2);
    glVertex3f(c[0], c[1], z);
  }
  glEnd();
}

void ExpectPixel(int x, int y, std::array<int, 3> rgb, int tolerance = 1) {
  const offscreen::Pixel p = offscreen::ReadPixel(x, y);
  EXPECT_NEAR(p.r, rgb[0], tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(p.g, rgb[1], tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(p.b, rgb[2], tolerance) << "at " << x << "," << y;
}

void ExpectMatrixNear(const Matrix& actual, const Matrix& expected) {
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "element " << i;
}

Matrix Get(GLenum which) {
  Matrix m{};
  glGetFloatv(which, m.data());
  return m;
}

TEST_F(Layer, MatrixStacksKeepEachModeApartAndReportOverflow) {
  glMatrixMode(GL_PROJECTION);
  glScalef(2, 2, 2);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glRotatef(90, 0, 0, 1);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glPopMatrix();
  ExpectMatrixNear(Get(GL_PROJECTION_MATRIX), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
  glMatrixMode(GL_MODELVIEW);
  // A quarter turn about z takes x to y.
  ExpectMatrixNear(Get(GL_MODELVIEW_MATRIX), {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  glPopMatrix();
  ExpectMatrixNear(Get(GL_MODELVIEW_MATRIX), kIdentity);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  glPopMatrix();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_STACK_UNDERFLOW));
  for (int i = 1; i < MatrixStack::kDepth; ++i) glPushMatrix();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glScalef(3, 3, 3);
  glPushMatrix();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_STACK_OVERFLOW));
  EXPECT_FLOAT_EQ(Get(GL_MODELVIEW_MATRIX)[0], 3.0f);
}

TEST_F(Layer, GluMatricesAreGlusOwn) {
  // gluPerspective(90, 2, 1, 3): cot(45) = 1.
  gluPerspective(90.0, 2.0, 1.0, 3.0);
  ExpectMatrixNear(Get(GL_MODELVIEW_MATRIX),
                   {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0});
  glLoadIdentity();
  // Looking from (0, 0, 5) at the origin is a move of the world by -5 along z.
  gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
  ExpectMatrixNear(Get(GL_MODELVIEW_MATRIX), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1});
  glLoadIdentity();
  // Looking from the origin along +x: x becomes depth (-z), z becomes x.
  gluLookAt(0, 0, 0, 1, 0, 0, 0, 1, 0);
  ExpectMatrixNear(Get(GL_MODELVIEW_MATRIX), {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1});
}

// Each group brings back what it holds, in the shadow state and in ES, and leaves the
// rest as the scene set it.
TEST_F(Layer, PopAttribRestoresOnlyThePushedGroups) {
  struct Case {
    const char* name;
    GLbitfield mask;
    bool blendEnable, blendFunc, texture, scissorEnable, scissorBox, depthEnable, color;
  };
  const std::array<Case, 6> cases{{
      {"texture", GL_TEXTURE_BIT, false, false, true, false, false, false, false},
      {"enable", GL_ENABLE_BIT, true, false, false, true, false, true, false},
      {"colour buffer", GL_COLOR_BUFFER_BIT, true, true, false, false, false, false, false},
      {"scissor", GL_SCISSOR_BIT, false, false, false, true, true, false, false},
      {"current", GL_CURRENT_BIT, false, false, false, false, false, false, true},
      {"all twenty", 0xFFFFF, true, true, true, true, true, true, true},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(offscreen::Open(kSize, kSize));
    const GLuint texture = SolidTexture(10, 20, 30);
    glBindTexture(GL_TEXTURE_2D, 0);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glPushAttrib(c.mask);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 2, 3, 4);
    glEnable(GL_DEPTH_TEST);
    glColor4ub(0, 0, 0, 0);
    glPopAttrib();

    const ServerState& s = context.state;
    GLint esBlend = 0, esDestination = 0, esActive = 0, esBinding = 0, esScissor = 0, esDepth = 0;
    std::array<GLint, 4> esBox{};
    ::glGetIntegerv(GL_BLEND, &esBlend);
    ::glGetIntegerv(GL_BLEND_DST_RGB, &esDestination);
    ::glGetIntegerv(GL_ACTIVE_TEXTURE, &esActive);
    ::glActiveTexture(GL_TEXTURE1);
    ::glGetIntegerv(GL_TEXTURE_BINDING_2D, &esBinding);
    ::glActiveTexture(static_cast<GLenum>(esActive));
    ::glGetIntegerv(GL_SCISSOR_TEST, &esScissor);
    ::glGetIntegerv(GL_SCISSOR_BOX, esBox.data());
    ::glGetIntegerv(GL_DEPTH_TEST, &esDepth);

    EXPECT_EQ(!s.blend && esBlend == 0, c.blendEnable);
    EXPECT_EQ(s.blendDst == GL_ZERO && esDestination == GL_ZERO, c.blendFunc);
    EXPECT_EQ(s.activeUnit == 0 && esActive == GL_TEXTURE0, c.texture);
    EXPECT_EQ(s.units[1].binding == 0 && esBinding == 0, c.texture);
    EXPECT_EQ(s.units[1].env.mode == static_cast<GLenum>(GL_MODULATE), c.texture);
    EXPECT_EQ(!s.scissorTest && esScissor == 0, c.scissorEnable);
    EXPECT_EQ(esBox == (std::array<GLint, 4>{0, 0, kSize, kSize}), c.scissorBox);
    EXPECT_EQ(!s.depthTest && esDepth == 0, c.depthEnable);
    std::array<GLfloat, 4> color{};
    glGetFloatv(GL_CURRENT_COLOR, color.data());
    EXPECT_EQ(color[1] == 0.5f, c.color);
    offscreen::Close();
  }
}

TEST_F(Layer, PopClientAttribRestoresThePixelStore) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
  glPopClientAttrib();
  EXPECT_EQ(context.pixels.packAlignment, 1);
  EXPECT_EQ(context.pixels.unpackRowLength, 0);
}

// The intro's mesh pass: unit 1 adds its texture to unit 0's result, centred on grey,
// clamped to 0-1; the cube's pass multiplies the two.
TEST_F(Layer, CombinerOfUnitOneAddsSignedOrModulates) {
  struct Case {
    GLenum function;
    uint8_t base, added;
    int expected;
  };
  const std::array<Case, 5> cases{{
      {GL_ADD_SIGNED_ARB, 100, 100, 72},  // 0.392 + 0.392 - 0.5
      {GL_ADD_SIGNED_ARB, 128, 128, 128},
      {GL_ADD_SIGNED_ARB, 200, 200, 255},  // clamped above
      {GL_ADD_SIGNED_ARB, 50, 20, 0},      // clamped below
      {GL_MODULATE, 128, 128, 64},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "0x" << std::hex << c.function << std::dec << " "
                                      << int{c.base} << " " << int{c.added});
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    const GLuint base = SolidTexture(c.base, c.base, c.base);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    const GLuint added = SolidTexture(c.added, c.added, 255);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, static_cast<GLint>(c.function));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    glColor4ub(255, 255, 255, 255);
    FullScreenQuad();
    const int blue = std::clamp(
        static_cast<int>(std::lround(c.function == GL_MODULATE ? c.base : c.base + 255.0 - 127.5)),
        0, 255);
    ExpectPixel(kSize / 2, kSize / 2, {c.expected, c.expected, blue});
    const std::array<GLuint, 2> names{base, added};
    glDeleteTextures(2, names.data());
  }
}

// GL 1.x draws with a unit whose texture lacks levels as if the unit were off; ES
// would sample black.
TEST_F(Layer, IncompleteTextureLeavesTheUnitOff) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const std::array<uint8_t, 16> texels{};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glEnable(GL_TEXTURE_2D);
  glColor4ub(200, 100, 50, 255);
  FullScreenQuad();
  ExpectPixel(4, 4, {200, 100, 50});
  // With the minification filter that needs no levels, the same texture is complete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  FullScreenQuad();
  ExpectPixel(4, 4, {0, 0, 0});
}

// A texture made before its picture has arrived draws as no texture; once the picture
// is there, RefillTexture gives it its images, while another texture stays bound.
TEST_F(Layer, TextureFilledLaterDrawsItsPicture) {
  std::array<GLuint, 2> names{};
  glGenTextures(2, names.data());
  bool arrived = false;
  const std::array<uint8_t, 4> texel{30, 60, 90, 255};
  glBindTexture(GL_TEXTURE_2D, names[0]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl1::SetTextureSource(names[0], [&] {
    if (arrived) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
    }
  });
  glEnable(GL_TEXTURE_2D);
  glColor4ub(200, 100, 50, 255);
  FullScreenQuad();
  ExpectPixel(4, 4, {200, 100, 50});

  arrived = true;
  glBindTexture(GL_TEXTURE_2D, names[1]);
  glColor4ub(255, 255, 255, 255);
  gl1::RefillTexture(names[0]);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Still the other texture on the unit: it has no images, so no texture is drawn.
  FullScreenQuad();
  ExpectPixel(4, 4, {255, 255, 255});
  glBindTexture(GL_TEXTURE_2D, names[0]);
  FullScreenQuad();
  ExpectPixel(4, 4, {30, 60, 90});
  gl1::RefillTexture(12345);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
}

// Blue-green-red rows, padded to the unpack alignment, arrive as the colours they name.
TEST_F(Layer, BgrUploadsAreConvertedWithTheirRowPadding) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // 1 x 2 pixels, each row 3 bytes padded to 4: bottom blue, top red.
  const std::array<uint8_t, 8> rows{255, 0, 0, 0, 0, 0, 255, 0};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 2, 0, GL_BGR, GL_UNSIGNED_BYTE, rows.data());
  glEnable(GL_TEXTURE_2D);
  glColor4ub(255, 255, 255, 255);
  FullScreenQuad();
  ExpectPixel(kSize / 2, 2, {0, 0, 255});
  ExpectPixel(kSize / 2, kSize - 3, {255, 0, 0});
}

// A browser's lost context comes back empty: here a new ES context takes the old one's
// place on the same surface. Returns the old one, still alive, for PutBack.
EGLContext SwapInEmptyContext() {
  const EGLDisplay display = eglGetCurrentDisplay();
  const EGLContext old = eglGetCurrentContext();
  const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
  EGLint id = 0;
  eglQueryContext(display, old, EGL_CONFIG_ID, &id);
  const std::array<EGLint, 3> wanted{EGL_CONFIG_ID, id, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  eglChooseConfig(display, wanted.data(), &config, 1, &count);
  const std::array<EGLint, 5> attributes{EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                         EGL_NONE};
  const EGLContext fresh = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes.data());
  EXPECT_NE(fresh, EGL_NO_CONTEXT);
  EXPECT_TRUE(eglMakeCurrent(display, surface, surface, fresh));
  return old;
}

// The fixture's own context current again (the layer restored on it), the other gone.
void PutBack(EGLContext old) {
  const EGLDisplay display = eglGetCurrentDisplay();
  const EGLContext fresh = eglGetCurrentContext();
  const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
  eglMakeCurrent(display, surface, surface, old);
  EXPECT_TRUE(Restore());
  eglDestroyContext(display, fresh);
}

TEST_F(Layer, LostContextComesBackWithTexturesProgramsAndState) {
  // State the caller set, which lives in the layer: it must hold on the new context.
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glMatrixMode(GL_MODELVIEW);
  glScalef(0.5f, 0.5f, 1.0f);  // the quad covers the middle half only
  glActiveTextureARB(GL_TEXTURE1_ARB);
  const GLuint sourced = SolidTexture(200, 40, 0);
  int made = 0;
  SetTextureSource(sourced, [&made] {
    ++made;
    const std::array<uint8_t, 16> texels{200, 40, 0, 255, 200, 40, 0, 255,
                                         200, 40, 0, 255, 200, 40, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  });
  glEnable(GL_TEXTURE_2D);
  glColor4ub(255, 255, 255, 255);
  glClear(GL_COLOR_BUFFER_BIT);
  FullScreenQuad();
  ExpectPixel(kSize / 2, kSize / 2, {200, 40, 0});

  const EGLContext old = SwapInEmptyContext();
  ContextLost();
  FullScreenQuad();  // drawn into nothing, and no error
  ASSERT_TRUE(Restore());
  EXPECT_EQ(made, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  FullScreenQuad();
  FinishFrame();
  ExpectPixel(kSize / 2, kSize / 2, {200, 40, 0});
  ExpectPixel(1, 1, {0, 0, 255});  // outside the scaled quad: the clear colour
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // A texture with no source comes back with no images: drawn as no texture.
  const GLuint unsourced = SolidTexture(10, 250, 10);
  FullScreenQuad();
  ExpectPixel(kSize / 2, kSize / 2, {10, 250, 10});
  ContextLost();
  ASSERT_TRUE(Restore());
  EXPECT_EQ(made, 2);
  glColor4ub(90, 90, 90, 255);
  FullScreenQuad();
  ExpectPixel(kSize / 2, kSize / 2, {90, 90, 90});
  glBindTexture(GL_TEXTURE_2D, sourced);
  FullScreenQuad();
  ExpectPixel(kSize / 2, kSize / 2, {71, 14, 0});  // 200 x 90 / 255, 40 x 90 / 255
  PutBack(old);
  const std::array<GLuint, 2> names{sourced, unsourced};
  glDeleteTextures(2, names.data());
}

// Linear fog from 10 to 20 units of eye distance, per fragment: half fogged at 15.
TEST_F(Layer, LinearFogFollowsTheEyeDistance) {
  glMatrixMode(GL_PROJECTION);
  gluPerspective(90.0, 1.0, 1.0, 100.0);
  glMatrixMode(GL_MODELVIEW);
  const std::array<GLfloat, 4> fogColor{0, 0, 1, 1};
  glFogf(GL_FOG_MODE, static_cast<GLfloat>(GL_LINEAR));
  glFogf(GL_FOG_START, 10.0f);
  glFogf(GL_FOG_END, 20.0f);
  glFogfv(GL_FOG_COLOR, fogColor.data());
  glEnable(GL_FOG);
  glColor4ub(255, 255, 255, 255);
  for (const auto& [distance, white] :
       std::array<std::pair<float, int>, 4>{{{5.0f, 255}, {15.0f, 128}, {17.5f, 64}, {30.0f, 0}}}) {
    SCOPED_TRACE(distance);
    glBegin(GL_QUADS);
    glVertex3f(-distance, -distance, -distance);
    glVertex3f(distance, -distance, -distance);
    glVertex3f(distance, distance, -distance);
    glVertex3f(-distance, distance, -distance);
    glEnd();
    ExpectPixel(kSize / 2, kSize / 2, {white, white, 255});
  }
}

// The factor is the fragment's own, not one interpolated between the vertices' clamped
// factors: on a plane from 5 to 25 units away (drawn with a projection that keeps
// distance linear across the frame), the row 10.3 units away is almost unfogged,
// where interpolation from the vertices' 1 and 0 would give 0.73.
TEST_F(Layer, LinearFogIsTakenPerFragment) {
  glMatrixMode(GL_PROJECTION);
  glScalef(1.0f, 1.0f, 1.0f / 25.0f);
  glMatrixMode(GL_MODELVIEW);
  glFogf(GL_FOG_MODE, static_cast<GLfloat>(GL_LINEAR));
  glFogf(GL_FOG_START, 10.0f);
  glFogf(GL_FOG_END, 20.0f);
  glEnable(GL_FOG);
  glColor4ub(255, 255, 255, 255);
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, -5);
  glVertex3f(1, -1, -5);
  glVertex3f(1, 1, -25);
  glVertex3f(-1, 1, -25);
  glEnd();
  // Row 8's centre is at y = -0.469: 15 + 10 y = 10.31 units away.
  const int expected = static_cast<int>(std::lround(255.0 * (20.0 - 10.3125) / 10.0));
  ExpectPixel(kSize / 2, 8, {expected, expected, expected}, 2);
}

// Line polygon mode: the edges of the polygons that survive culling, as wide lines.
TEST_F(Layer, LinePolygonModeDrawsWideEdgesOfUnculledPolygons) {
  glClearColor(0, 0, 0, 1);
  glColor4ub(255, 255, 255, 255);
  glLineWidth(3.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glEnable(GL_CULL_FACE);
  const auto square = [](bool counterClockwise) {
    glBegin(GL_QUADS);
    const GLfloat y0 = counterClockwise ? -0.5f : 0.5f, y1 = -y0;
    glVertex3f(-0.5f, y0, 0);
    glVertex3f(0.5f, y0, 0);
    glVertex3f(0.5f, y1, 0);
    glVertex3f(-0.5f, y1, 0);
    glEnd();
  };
  struct Case {
    GLenum cull;
    bool counterClockwise, drawn;
  };
  for (const Case& c : std::array<Case, 4>{{{GL_BACK, true, true},
                                            {GL_BACK, false, false},
                                            {GL_FRONT, true, false},
                                            {GL_FRONT, false, true}}}) {
    SCOPED_TRACE(::testing::Message() << (c.cull == GL_BACK ? "back" : "front") << " culled, "
                                      << (c.counterClockwise ? "ccw" : "cw"));
    glClear(GL_COLOR_BUFFER_BIT);
    glCullFace(c.cull);
    square(c.counterClockwise);
    // The left edge lies at x = 8 in a 32-pixel frame: 3 pixels wide around it.
    const int edge = c.drawn ? 255 : 0;
    for (int x = 7; x <= 8; ++x) ExpectPixel(x, kSize / 2, {edge, edge, edge});
    ExpectPixel(4, kSize / 2, {0, 0, 0});
    ExpectPixel(kSize / 2, kSize / 2, {0, 0, 0});  // the inside stays empty
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glCullFace(GL_BACK);
  square(true);
  ExpectPixel(kSize / 2, kSize / 2, {255, 255, 255});
}

// ES reads no depth; the subset finds it by probing, and leaves the pixel as it was.
TEST_F(Layer, DepthReadBackFindsTheStoredDepth) {
  GLint bits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &bits);
  ASSERT_GE(bits, 16);
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  for (const GLfloat depth : {0.0f, 0.25f, 0.7f, 1.0f}) {
    SCOPED_TRACE(depth);
    glClearDepth(depth);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLfloat read = -1.0f;
    glReadPixels(3, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &read);
    EXPECT_NEAR(read, depth, 1.0 / ((1 << bits) - 1));
    ExpectPixel(3, 5, {51, 102, 153});
  }
  // What the probing changed in ES comes back from the shadow state.
  GLint scissorTest = 1;
  ::glGetIntegerv(GL_SCISSOR_TEST, &scissorTest);
  EXPECT_EQ(scissorTest, 0);
}

// Calls outside the subset: a debug build stops naming the call, a release build
// ignores it and says GL_INVALID_ENUM.
TEST_F(Layer, CallsOutsideTheSubsetAreRejected) {
  constexpr GLenum kLighting = 0x0B50, kLines = 0x0001, kTextureMatrix = 0x1702,
                   kInterpolate = 0x8575;
  struct Case {
    const char* call;
    std::function<void()> run;
  };
  const std::array<Case, 6> cases{{
      {"glEnable", [] { glEnable(kLighting); }},
      {"glBegin", [] { glBegin(kLines); }},
      {"glMatrixMode", [] { glMatrixMode(kTextureMatrix); }},
      {"glTexEnvi", [] { glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, kInterpolate); }},
      {"glEnable", [] { glEnable(GL_TEXTURE_GEN_S); }},
      {"glReadPixels",
       [] {
         std::array<uint8_t, 4> out{};
         glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, out.data());
       }},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
#ifdef NDEBUG
    const ServerState before = context.state;
    c.run();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(context.state.matrixMode, before.matrixMode);
    EXPECT_EQ(context.state.units[0].env.combineRgb, before.units[0].env.combineRgb);
    EXPECT_FALSE(context.inBegin);
#else
    EXPECT_DEATH(c.run(), std::string(c.call) + ".*outside the GL 1.x subset");
#endif
  }
}

}  // namespace
}  // namespace gl1
