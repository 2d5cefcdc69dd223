// viewport_test.cpp -- the show's 4:3 picture fitted into drawables of any shape: where
// it lands, and bars painted black without touching what the scenes set.
#include "render/viewport.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/headless/offscreen.h"
#include "render/gl.h"

namespace {

TEST(Viewport, FitsTheLargestCentredFourByThreeRectangle) {
  struct Case {
    int width, height;
    ViewportRect expected;
  };
  const Case cases[] = {
      {800, 600, {0, 0, 800, 600}},  // the show's own shape fills it
      {1024, 768, {0, 0, 1024, 768}},
      {1200, 1000, {0, 50, 1200, 900}},    // taller: bars above and below
      {1920, 1080, {240, 0, 1440, 1080}},  // wider: bars left and right
      {1280, 1024, {0, 32, 1280, 960}},    // a 5:4 screen
      {801, 600, {0, 0, 800, 600}},        // one spare column goes to the right bar
      {3, 1, {1, 0, 1, 1}},                // 1.33 rounds to 1
      {0, 600, {0, 0, 0, 0}},              // a minimised window
  };
  for (const Case& c : cases) {
    const ViewportRect fitted = FitShowViewport(c.width, c.height);
    EXPECT_EQ(fitted.x, c.expected.x) << c.width << "x" << c.height;
    EXPECT_EQ(fitted.y, c.expected.y) << c.width << "x" << c.height;
    EXPECT_EQ(fitted.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(fitted.height, c.expected.height) << c.width << "x" << c.height;
  }
}

TEST(Viewport, BarsArePaintedBlackAndTheScenesStateIsKept) {
  ASSERT_TRUE(offscreen::Open(120, 100));
  SetShowViewport(120, 100);
  // A scene's clear covers the whole drawable, bars too, in its own colour.
  glClearColor(0.8f, 0.8f, 0.8f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glScissor(1, 2, 3, 4);
  PaintViewportBars();

  for (const int y : {0, 4, 95, 99}) EXPECT_EQ(offscreen::ReadPixel(60, y).g, 0) << y;
  for (const int y : {5, 50, 94}) EXPECT_EQ(offscreen::ReadPixel(60, y).g, 204) << y;

  std::array<GLint, 4> viewport{};
  glGetIntegerv(GL_VIEWPORT, viewport.data());
  EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 5, 120, 90}));
  std::array<GLint, 4> scissor{};
  glGetIntegerv(GL_SCISSOR_BOX, scissor.data());
  EXPECT_EQ(scissor, (std::array<GLint, 4>{1, 2, 3, 4}));
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  std::array<GLfloat, 4> clearColour{};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour.data());
  EXPECT_FLOAT_EQ(clearColour[0], 0.8f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  offscreen::Close();
}

}  // namespace
