// texture_load_test.cpp -- the embedded bitmaps as mipmapped textures: sizes and
// complete chains, exact pixels where the upload could go wrong, failures that
// leave the GL state as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/headless/offscreen.h"
#include "platform/platform.h"
#include "render/bitmap_texture.h"
#include "render/gl.h"
#include "render/mipmap_chain.h"
#include "resources/bitmap_ids.h"
#include "tests/support/bmp_builder.h"

namespace {

class TextureLoad : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(offscreen::Open(64, 64)); }
  void TearDown() override { offscreen::Close(); }

  static GLint Level(GLenum what, int level) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &value);
    return value;
  }
  static GLint Integer(GLenum what) {
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
  }
  // Level `level` of the bound texture, RGBA bytes, rows bottom-up.
  static std::vector<uint8_t> LevelImage(int level) {
    const GLint w = Level(GL_TEXTURE_WIDTH, level);
    const GLint h = Level(GL_TEXTURE_HEIGHT, level);
    std::vector<uint8_t> image(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    return image;
  }
};

struct Upload {
  uint16_t id;
  GLint width;  // level 0
  GLint height;
};

// Every 24-bit picture the executable holds, with its texture's size from the picture's
// own header.
std::vector<Upload> ShowBitmaps() {
  std::vector<Upload> uploads;
  for (uint32_t id = 1; id <= 0xFFFF; ++id) {
    const std::span<const uint8_t> file = platform::FindBitmapResource(static_cast<uint16_t>(id));
    if (file.size() < 54) continue;
    auto u32 = [&](size_t at) {
      return static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                   file[at + 3] << 24);
    };
    if ((file[28] | file[29] << 8) != 24) continue;  // the dialog's 16-bit banner
    uploads.push_back({static_cast<uint16_t>(id), NearestPowerOfTwo(static_cast<int>(u32(18))),
                       NearestPowerOfTwo(static_cast<int>(u32(22)))});
  }
  return uploads;
}

TEST_F(TextureLoad, EveryShowBitmapBecomesACompletePowerOfTwoChain) {
  const std::vector<Upload> uploads = ShowBitmaps();
  ASSERT_FALSE(uploads.empty());
  for (const Upload& u : uploads) {
    SCOPED_TRACE(u.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLuint texture = LoadBitmapTexture(u.id);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_TEXTURE_BINDING_2D)), texture);
    EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 4);

    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(Level(GL_TEXTURE_INTERNAL_FORMAT, 0), GL_RGBA8);

    const int levels = std::bit_width(static_cast<unsigned>(std::max(u.width, u.height)));
    for (int level = 0; level < levels; ++level) {
      EXPECT_EQ(Level(GL_TEXTURE_WIDTH, level), std::max(1, u.width >> level)) << "level " << level;
      EXPECT_EQ(Level(GL_TEXTURE_HEIGHT, level), std::max(1, u.height >> level))
          << "level " << level;
    }
    // The chain ends at 1 x 1, whose texel is opaque: the bitmaps have no alpha.
    const auto last = LevelImage(levels - 1);
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(last[3], 255);
  }
}

TEST_F(TextureLoad, OnePixelBitmapSamplesAsItsColourEverywhere) {
  const GLuint texture = LoadBitmapTexture(kCubeTintBitmap);
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(LevelImage(0), (std::vector<uint8_t>{238, 243, 245, 255}));

  // Drawn over the whole frame, magnified and wrapped, it is the same colour at
  // every pixel.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  glTexCoord2f(-1.5f, -1.5f);
  glVertex2f(-1, -1);
  glTexCoord2f(2.5f, -1.5f);
  glVertex2f(1, -1);
  glTexCoord2f(2.5f, 2.5f);
  glVertex2f(1, 1);
  glTexCoord2f(-1.5f, 2.5f);
  glVertex2f(-1, 1);
  glEnd();
  const auto frame = offscreen::ReadPixels();
  for (size_t i = 0; i < frame.size(); i += 4) {
    ASSERT_EQ(frame[i], 238) << i / 4;
    ASSERT_EQ(frame[i + 1], 243) << i / 4;
    ASSERT_EQ(frame[i + 2], 245) << i / 4;
  }
}

TEST_F(TextureLoad, OddWidthRowsArriveUnsheared) {
  // 365 pixels make rows of 1095 bytes stored in 1096. Read with the wrong stride,
  // each row would slip one byte further: its colours would rotate and the edge
  // between the halves would lean.
  const auto file = MakeBmp(365, 343, [](int x, int) {
    return x < 182 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
  });
  GuardedBytes bytes(file);
  const GLuint texture = LoadBitmapTextureFromFile(bytes.Span());
  ASSERT_NE(texture, 0u);
  ASSERT_EQ(Level(GL_TEXTURE_WIDTH, 0), 256);
  ASSERT_EQ(Level(GL_TEXTURE_HEIGHT, 0), 256);
  const auto image = LevelImage(0);
  for (int row = 0; row < 256; ++row) {
    const uint8_t* left = &image[(static_cast<size_t>(row) * 256 + 60) * 4];
    const uint8_t* right = &image[(static_cast<size_t>(row) * 256 + 196) * 4];
    // GLU's rescale may round a full channel down by a step or two.
    ASSERT_TRUE(left[0] >= 250 && left[1] <= 5 && left[2] <= 5) << "row " << row;
    ASSERT_TRUE(right[0] <= 5 && right[1] <= 5 && right[2] >= 250) << "row " << row;
  }
}

TEST_F(TextureLoad, PictureBottomRowBecomesTextureRowZero) {
  const auto file = MakeBmp(8, 8, [](int, int y) {
    return y < 4 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
  });
  const GLuint texture = LoadBitmapTextureFromFile(file);
  ASSERT_NE(texture, 0u);
  const auto image = LevelImage(0);
  EXPECT_EQ(image[1], 255);                // t = 0: the picture's bottom (green)
  EXPECT_EQ(image[(7 * 8) * 4 + 0], 255);  // t = 1: the picture's top (red)
}

TEST_F(TextureLoad, BitmapLoadedTwiceGivesTwoTexturesHoldingThePicture) {
  const GLuint first = LoadBitmapTexture(kValleyBitmap);
  const auto firstImage = LevelImage(0);
  const GLuint second = LoadBitmapTexture(kValleyBitmap);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(LevelImage(0), firstImage);
  glBindTexture(GL_TEXTURE_2D, first);
  EXPECT_EQ(Level(GL_TEXTURE_WIDTH, 0), 1024);
}

TEST_F(TextureLoad, BitmapThatCannotBeLoadedGivesZeroAndChangesNothing) {
  GLuint sentinel = 0;
  glGenTextures(1, &sentinel);
  glBindTexture(GL_TEXTURE_2D, sentinel);

  // 100 and 65535 name no bitmap; 169 is the dialog's 16-bit banner.
  for (const uint16_t id : {uint16_t{100}, uint16_t{0}, uint16_t{65535}, uint16_t{169}}) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    EXPECT_EQ(LoadBitmapTexture(id), 0u) << id;
    EXPECT_EQ(static_cast<GLuint>(Integer(GL_TEXTURE_BINDING_2D)), sentinel) << id;
    EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 1) << id;
  }
  BmpFields topDown;
  topDown.width = 4;
  topDown.height = -4;
  const auto file = MakeBmp(topDown, [](int, int) { return Rgb{1, 2, 3}; });
  EXPECT_EQ(LoadBitmapTextureFromFile(file), 0u);
  EXPECT_EQ(static_cast<GLuint>(Integer(GL_TEXTURE_BINDING_2D)), sentinel);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
