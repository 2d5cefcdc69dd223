// offscreen_test.cpp -- the offscreen harness the GL tests, benchmarks and the
// capture tool stand on: its context, its read-back and its extension lookup.
#include "platform/headless/offscreen.h"

#include <gtest/gtest.h>

#include <array>

#include "audio/music.h"
#include "platform/headless/gl_seam.h"
#include "platform/platform.h"
#include "render/gl.h"
#include "timing/frame_timer.h"

namespace {

class Offscreen : public ::testing::Test {
 protected:
  // Shows every extension again before closing, so one hidden by a test that failed midway does
  // not carry into the next test.
  void TearDown() override {
    headless::ShowAllGLExtensions();
    offscreen::Close();
  }
};

TEST_F(Offscreen, ContextCoversTheImageWithADepthBuffer) {
  ASSERT_TRUE(offscreen::Open(37, 21));
  // Width and Height report the size passed to Open, and the viewport below is set to cover
  // exactly that size.
  EXPECT_EQ(offscreen::Width(), 37);
  EXPECT_EQ(offscreen::Height(), 21);
  std::array<GLint, 4> viewport{};
  glGetIntegerv(GL_VIEWPORT, viewport.data());
  EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 37, 21}));
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  EXPECT_GE(depthBits, 16);
  // A zero width is refused even while a context is already open.
  EXPECT_FALSE(offscreen::Open(0, 10));
}

TEST_F(Offscreen, ReadsRowsBottomUpAndTightlyWhateverThePackSettings) {
  ASSERT_TRUE(offscreen::Open(5, 4));  // 20-byte rows: not a multiple of 8
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(4, 0, 1, 1);  // the bottom-right pixel
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(0, 3, 1, 1);  // the top-left pixel
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);

  // An alignment of 8 would pad each 20-byte row to 24; the size check of 5 x 4 x 4 = 80 bytes
  // shows ReadPixels packs rows tightly anyway.
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  const auto pixels = offscreen::ReadPixels();
  ASSERT_EQ(pixels.size(), 5u * 4u * 4u);
  // Byte 16 is (0 * 5 + 4) * 4, the red of pixel 4,0; byte 61 is (3 * 5 + 0) * 4 + 1, the green of
  // pixel 0,3.
  EXPECT_EQ(pixels[4 * 4], 255);            // row 0 is the bottom row
  EXPECT_EQ(pixels[(3 * 5) * 4 + 1], 255);  // row 3 the top one
  EXPECT_EQ(offscreen::ReadPixel(4, 0).r, 255);
  EXPECT_EQ(offscreen::ReadPixel(0, 3).g, 255);
  GLint alignment = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 8);  // the caller's setting is left alone
}

TEST_F(Offscreen, ExtensionLookupFollowsTheContextsExtensionString) {
  // Before Open there is no context, so even a real extension resolves to null.
  EXPECT_EQ(platform::GetGLExtensionProc("GL_ARB_multitexture", "glActiveTextureARB"), nullptr)
      << "no context yet";
  ASSERT_TRUE(offscreen::Open(8, 8));
  EXPECT_NE(platform::GetGLExtensionProc("GL_ARB_multitexture", "glActiveTextureARB"), nullptr);
  EXPECT_NE(platform::GetGLExtensionProc("GL_ARB_multitexture", "glMultiTexCoord2fARB"), nullptr);
  // Only whole tokens count.
  EXPECT_EQ(platform::GetGLExtensionProc("GL_ARB_multi", "glActiveTextureARB"), nullptr);
  // A name that merely starts with a real extension, an empty name and an unknown name all resolve
  // to null.
  EXPECT_EQ(platform::GetGLExtensionProc("GL_ARB_multitexture_x", "glActiveTextureARB"), nullptr);
  EXPECT_EQ(platform::GetGLExtensionProc("", "glActiveTextureARB"), nullptr);
  EXPECT_EQ(platform::GetGLExtensionProc("GL_KV_made_up", "glActiveTextureARB"), nullptr);

  // Hiding an extension makes its own lookups fail while others still resolve, and
  // ShowAllGLExtensions brings it back.
  headless::HideGLExtension("GL_ARB_multitexture");
  EXPECT_EQ(platform::GetGLExtensionProc("GL_ARB_multitexture", "glActiveTextureARB"), nullptr);
  EXPECT_NE(platform::GetGLExtensionProc("GL_ARB_texture_env_combine", "glTexEnvi"), nullptr);
  headless::ShowAllGLExtensions();
  EXPECT_NE(platform::GetGLExtensionProc("GL_ARB_multitexture", "glActiveTextureARB"), nullptr);
}

}  // namespace
