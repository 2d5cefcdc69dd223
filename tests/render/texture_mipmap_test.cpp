// texture_mipmap_test.cpp -- the mipmap chains built on the CPU against GLU's: the
// same level sizes, complete chains, and pictures that differ by no more than
// rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/headless/offscreen.h"
#include "render/bitmap_texture.h"
#include "render/gl.h"
#include "render/mipmap_chain.h"
#include "tests/support/bmp_builder.h"

namespace {

class MipmapChain : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(offscreen::Open(16, 16)); }
  void TearDown() override { offscreen::Close(); }
};

struct Level {
  GLint width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

std::vector<Level> Levels(GLuint texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  std::vector<Level> levels;
  for (int i = 0;; ++i) {
    Level level;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_WIDTH, &level.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_HEIGHT, &level.height);
    if (level.width == 0) break;
    level.rgba.resize(static_cast<size_t>(level.width) * level.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, i, GL_RGBA, GL_UNSIGNED_BYTE, level.rgba.data());
    levels.push_back(std::move(level));
  }
  return levels;
}

// A picture with smooth gradients, hard edges and fine detail.
Rgb Picture(int x, int y) {
  const bool stripe = (x / 7 + y / 5) % 2 == 0;
  const auto wave = static_cast<uint8_t>(127.5 + 127.5 * std::sin(x * 0.05) * std::cos(y * 0.07));
  const auto noise = static_cast<uint8_t>((x * 2654435761u ^ y * 40503u) >> 7);
  return {wave, static_cast<uint8_t>(stripe ? 230 : 20), noise};
}

GLuint Upload(const std::vector<uint8_t>& file, bool withGlu) {
  const auto bitmap = ParseBitmapFile(file);
  EXPECT_TRUE(bitmap);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (withGlu) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, bitmap->width, bitmap->height, GL_BGR_EXT,
                      GL_UNSIGNED_BYTE, bitmap->rows.data());
  } else {
    BuildMipmapChainBgr(bitmap->width, bitmap->height, bitmap->rows);
  }
  return texture;
}

TEST_F(MipmapChain, SameSizesAndPicturesAsGlu) {
  // The show's sizes and a few that test the rounding of each side. (GLU mangles
  // pictures one or two pixels wide that it must rescale, so none is compared here.)
  const std::array<int, 2> sizes[] = {{800, 600}, {800, 657}, {640, 480}, {640, 427},
                                      {365, 343}, {256, 256}, {512, 512}, {3, 5},
                                      {1, 1},     {768, 767}, {767, 768}, {6, 3}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const auto file = MakeBmp(width, height, Picture);
    const auto glu = Levels(Upload(file, true));
    const auto ours = Levels(Upload(file, false));
    ASSERT_EQ(ours.size(), glu.size());
    for (size_t i = 0; i < glu.size(); ++i) {
      ASSERT_EQ(ours[i].width, glu[i].width) << "level " << i;
      ASSERT_EQ(ours[i].height, glu[i].height) << "level " << i;
      int largest = 0;
      double total = 0;
      for (size_t k = 0; k < glu[i].rgba.size(); ++k) {
        const int d = std::abs(ours[i].rgba[k] - glu[i].rgba[k]);
        largest = std::max(largest, d);
        total += d;
      }
      // GLU truncates where the chain rounds: a step of one at most, and rarely two
      // once the steps of several levels add up.
      EXPECT_LE(largest, 2) << "level " << i;
      EXPECT_LT(total / static_cast<double>(glu[i].rgba.size()), 0.5) << "level " << i;
    }
  }
}

TEST_F(MipmapChain, NarrowPictureKeepsItsRowsInOrderAndFlatStaysFlat) {
  // A column of seven rows rising from 10 to 190, rescaled to eight.
  const auto column = MakeBmp(1, 7, [](int, int y) {
    const auto v = static_cast<uint8_t>(190 - 30 * y);
    return Rgb{v, v, v};
  });
  const auto levels = Levels(Upload(column, false));
  ASSERT_EQ(levels.size(), 4u);
  ASSERT_EQ(levels[0].height, 8);
  EXPECT_EQ(levels[0].rgba[0], 10);    // bottom row
  EXPECT_EQ(levels[0].rgba[28], 190);  // top row
  for (int y = 1; y < 8; ++y) EXPECT_GE(levels[0].rgba[y * 4], levels[0].rgba[(y - 1) * 4]) << y;
  EXPECT_NEAR(levels[3].rgba[0], 100, 1);  // the mean of the column, within rounding

  const auto flat = MakeBmp(37, 5, [](int, int) { return Rgb{201, 7, 99}; });
  for (const Level& level : Levels(Upload(flat, false))) {
    for (size_t k = 0; k < level.rgba.size(); k += 4) {
      ASSERT_EQ(level.rgba[k], 201);
      ASSERT_EQ(level.rgba[k + 1], 7);
      ASSERT_EQ(level.rgba[k + 2], 99);
    }
  }
}

TEST(NearestPowerOfTwo, RoundsEachSideAsGluDoes) {
  const std::array<int, 2> cases[] = {{1, 1},     {2, 2},     {3, 4},     {5, 4},      {6, 8},
                                      {365, 256}, {343, 256}, {427, 512}, {480, 512},  {600, 512},
                                      {640, 512}, {657, 512}, {767, 512}, {768, 1024}, {800, 1024}};
  for (const auto& [side, expected] : cases) EXPECT_EQ(NearestPowerOfTwo(side), expected) << side;
}

}  // namespace
