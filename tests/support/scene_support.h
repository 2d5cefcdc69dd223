// scene_support.h -- helpers for tests and benchmarks that draw scenes: the clocks set
// by hand, textures whose content the test decides (drawn into the scene's own texture
// names), a frame drawn the way the timeline draws it, and a frame read back as pixels.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "audio/music.h"
#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "render/gl.h"
#include "show/timeline.h"
#include "timing/frame_timer.h"

namespace scene_test {

// Sets the three clocks the scenes read: musicSeconds, animSeconds and FrameDelta().
inline void SetClocks(float music, float anim, double frameDelta) {
  musicSeconds = music;
  animSeconds = anim;
  if (frameTimer == nullptr) CreateFrameTimer();
  frameTimer->delta = frameDelta;
}

// Replaces the image of texture `name` with a 4 x 4 picture of one colour (a complete
// mipmap chain), so a scene that binds that name shows the test's colour instead of
// the artwork, whatever the artwork looks like.
inline void FillTexture(GLuint name, uint8_t r, uint8_t g, uint8_t b) {
  std::array<uint8_t, 4 * 4 * 3> rgb{};
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, 4, 4, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Replaces the image with rows of grey levels from the bottom (t = 0) up: width 4.
inline void FillTextureRows(GLuint name, const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> rgb;
  for (const uint8_t grey : rows)
    for (int x = 0; x < 4; ++x) rgb.insert(rgb.end(), {grey, grey, grey});
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, 4, static_cast<GLsizei>(rows.size()), GL_RGB,
                    GL_UNSIGNED_BYTE, rgb.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Draws one frame of a scene at these clocks, through the timeline's own isolation.
inline void DrawFrame(void (*renderer)(), float music, float anim, double frameDelta) {
  SetClocks(music, anim, frameDelta);
  RenderSceneIsolated(renderer);
}

struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  static Frame Read() { return {offscreen::Width(), offscreen::Height(), offscreen::ReadPixels()}; }
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// One scene on a fresh offscreen context of the fixture's size: loaded as start-up
// loads it, drawn as the timeline draws it, released (where it has a release) and its
// context closed after each test.
class SceneTest : public ::testing::Test {
 protected:
  struct Scene {
    void (*load)();
    void (*render)();
    void (*release)() = nullptr;
  };
  SceneTest(int width, int height, Scene scene) : width_(width), height_(height), scene_(scene) {}

  void SetUp() override {
    headless::Reset();
    ASSERT_TRUE(offscreen::Open(width_, height_));
    scene_.load();
  }
  void TearDown() override {
    if (scene_.release != nullptr) scene_.release();
    offscreen::Close();
  }

  void DrawScene(float music, float anim, double frameDelta) const {
    DrawFrame(scene_.render, music, anim, frameDelta);
  }

 private:
  int width_, height_;
  Scene scene_;
};

}  // namespace scene_test
