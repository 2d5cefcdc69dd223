// mesh_passes_test.cpp -- the textured mesh's two passes over a small filled mesh, in an
// offscreen context: what the two-unit pass blends, what `hidden` skips and keeps, and
// the texture state both passes leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "render/multitexture.h"
#include "show/textured_mesh.h"

namespace {

constexpr int kSize = 64;  // viewport; the 4 x 4 textures below cover 16 x 16 pixels a texel

using Texels = std::array<uint8_t, 16>;  // 4 x 4 grey levels, row 0 at t = 0

// Two textures with a different grey in each texel; chosen so that sums of the two
// fall below 0.5 (clamped to 0) as well as above 1.5 (clamped to 1).
constexpr Texels kTexels0 = {10, 60,  120, 250, 200, 30, 90,  160,
                             40, 220, 140, 70,  255, 0,  180, 100};
constexpr Texels kTexels1 = {0,   90, 200, 30,  150, 255, 60, 120,
                             240, 20, 110, 170, 80,  130, 10, 230};

GLuint MakeTexture(const Texels& texels) {
  std::vector<uint8_t> rgb;
  for (const uint8_t grey : texels) rgb.insert(rgb.end(), {grey, grey, grey});
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return name;
}

// The texel a repeat-wrapped, nearest-filtered 4 x 4 texture gives at (s, t).
int Sample(const Texels& texels, float s, float t) {
  auto wrap = [](float c) {
    const int i = static_cast<int>(std::floor(c * 4.0f));
    return ((i % 4) + 4) % 4;
  };
  return texels[wrap(t) * 4 + wrap(s)];
}

GLint Integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// Whether no pixel of the frame has any colour.
bool FrameIsBlack() {
  const std::vector<uint8_t> pixels = offscreen::ReadPixels();
  for (size_t i = 0; i < pixels.size(); i += 4)
    if ((pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0) return false;
  return true;
}

class MeshPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    ASSERT_TRUE(offscreen::Open(kSize, kSize));
    InitMesh(mesh);
    ASSERT_NE(multitexture.glActiveTextureARB, nullptr);
    // Two triangles over the whole viewport (identity matrices), texture coordinates
    // 0 to 1 across it; the second triangle shares two corners with the first.
    AllocateMesh(mesh, 4, 2);
    const std::array<MeshVertex, 4> corners = {{
        {{-1, -1, 0}, {0, 0}, {0, 0, 1}, 0},
        {{1, -1, 0}, {1, 0}, {0, 0, 1}, 0},
        {{1, 1, 0}, {1, 1}, {0, 0, 1}, 0},
        {{-1, 1, 0}, {0, 1}, {0, 0, 1}, 0},
    }};
    std::copy(corners.begin(), corners.end(), mesh.vertices);
    mesh.faces[0] = {{0, 1, 2}, {0, 0, 0}};
    mesh.faces[1] = {{0, 2, 3}, {0, 0, 0}};
    texture0 = MakeTexture(kTexels0);
    texture1 = MakeTexture(kTexels1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    FreeMesh(mesh);
    offscreen::Close();
  }

  // Unit 1 set to add its texture to unit 0's result, centred on grey, as the intro does.
  static void SetAddSignedOnUnit1() {
    multitexture.glActiveTextureARB(GL_TEXTURE1_ARB);
    CombineWithPreviousUnit(GL_ADD_SIGNED_ARB);
    multitexture.glActiveTextureARB(GL_TEXTURE0_ARB);
  }

  // After a two-unit pass: both units bound as asked, 2D texturing off on both, unit 1 active.
  void ExpectTwoUnitStateLeft() const {
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE1_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture1));
    multitexture.glActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture0));
  }

  TexturedMesh mesh;
  GLuint texture0 = 0;
  GLuint texture1 = 0;
};

TEST_F(MeshPasses, TwoUnitPassAddsBothTexturesCentredOnGreyWithUnit1Shifted) {
  for (const float shift : {0.0f, 0.25f, 0.5f}) {
    SCOPED_TRACE(shift);
    glClear(GL_COLOR_BUFFER_BIT);
    SetAddSignedOnUnit1();
    glColor4ub(255, 255, 255, 255);
    DrawMeshMultitextured(mesh, texture0, texture1, shift, true, false);
    ExpectTwoUnitStateLeft();

    // One probe in the middle of every 16 x 16 block, away from texel borders.
    for (int by = 0; by < 4; ++by) {
      for (int bx = 0; bx < 4; ++bx) {
        const int x = bx * 16 + 8;
        const int y = by * 16 + 8;
        const float s = (static_cast<float>(x) + 0.5f) / kSize;
        const float t = (static_cast<float>(y) + 0.5f) / kSize;
        const int sum = Sample(kTexels0, s, t) + Sample(kTexels1, s - shift, t + shift) - 128;
        const int expected = std::clamp(sum, 0, 255);
        const offscreen::Pixel p = offscreen::ReadPixel(x, y);
        EXPECT_NEAR(p.r, expected, 2) << "at " << x << "," << y;
        EXPECT_NEAR(p.g, expected, 2) << "at " << x << "," << y;
        EXPECT_NEAR(p.b, expected, 2) << "at " << x << "," << y;
      }
    }
  }
}

TEST_F(MeshPasses, SingleTextureAndUntexturedFormsUseTheActiveUnitOnly) {
  // Single-texture form: texture0 through the active unit, modulated by white.
  glColor4ub(255, 255, 255, 255);
  DrawMeshMultitextured(mesh, texture0, texture1, 0.5f, false, true);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture0));
  EXPECT_NEAR(offscreen::ReadPixel(8, 8).r, kTexels0[0], 1);
  EXPECT_NEAR(offscreen::ReadPixel(56, 56).r, kTexels0[15], 1);

  // Untextured form: even with texturing switched on beforehand, the plain colour.
  glEnable(GL_TEXTURE_2D);
  glColor4ub(30, 60, 90, 255);
  DrawMeshMultitextured(mesh, texture0, texture1, 0.5f, false, false);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  for (const auto& [x, y] : {std::pair{8, 8}, std::pair{40, 24}, std::pair{56, 56}}) {
    const offscreen::Pixel p = offscreen::ReadPixel(x, y);
    EXPECT_EQ(p.r, 30);
    EXPECT_EQ(p.g, 60);
    EXPECT_EQ(p.b, 90);
  }
}

TEST_F(MeshPasses, HiddenMeshDrawsNothingButKeepsTheTextureSetUpAndClosingDisables) {
  mesh.hidden = 1;
  SetAddSignedOnUnit1();
  glColor4ub(255, 255, 255, 255);
  DrawMeshMultitextured(mesh, texture0, texture1, 0.25f, true, false);
  ExpectTwoUnitStateLeft();

  glEnable(GL_TEXTURE_2D);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  DrawMeshOutline(mesh);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  EXPECT_TRUE(FrameIsBlack());
}

TEST_F(MeshPasses, EmptyMeshDrawsNothingAndLeavesTheSameState) {
  TexturedMesh empty;
  InitMesh(empty);
  SetAddSignedOnUnit1();
  DrawMeshMultitextured(empty, texture0, texture1, 0.25f, true, false);
  ExpectTwoUnitStateLeft();
  glEnable(GL_TEXTURE_2D);
  DrawMeshOutline(empty);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(FrameIsBlack());
  FreeMesh(empty);
}

TEST_F(MeshPasses, OutlinePassDrawsTheEdgesInTheCallersState) {
  glColor4ub(255, 0, 0, 255);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glLineWidth(1.0f);
  DrawMeshOutline(mesh);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  // The shared diagonal from (-1, -1) to (1, 1) is an edge of both triangles; the
  // middle of each triangle is not.
  const offscreen::Pixel onDiagonal = offscreen::ReadPixel(32, 32);
  EXPECT_EQ(onDiagonal.r, 255);
  EXPECT_EQ(onDiagonal.g, 0);
  EXPECT_EQ(offscreen::ReadPixel(48, 16).r, 0);
  EXPECT_EQ(offscreen::ReadPixel(16, 48).r, 0);

  // Culling front faces (as the intro's outline does) removes the counter-clockwise mesh.
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  DrawMeshOutline(mesh);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  EXPECT_EQ(offscreen::ReadPixel(32, 32).r, 0);
}

}  // namespace
