// texture_parse_test.cpp -- which BMP files the texture loader accepts, and that it
// reads none of them past their last byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/bitmap_texture.h"
#include "tests/support/bmp_builder.h"

namespace {

// Tests ParseBitmapFile on BMP files built with MakeBmp or patched by hand, each handed to the
// parser only through the span of a GuardedBytes copy. An accepted file yields its width, its
// height and its rows as stored: bottom row first, blue, green, red per pixel, each row padded to
// a multiple of four bytes. The malformed list starts from one valid 5 x 3 file and changes one
// thing per case, and every case must be refused. Gradient's channels wrap modulo 256, so x = 364
// gives red 244.
Rgb Gradient(int x, int y) {
  return {static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 11), static_cast<uint8_t>(x + y)};
}

TEST(TextureParse, OnePixelRowIsReadWithItsPadding) {
  const auto file = MakeBmp(1, 1, [](int, int) { return Rgb{238, 243, 245}; });
  GuardedBytes bytes(file);
  const auto bitmap = ParseBitmapFile(bytes.Span());
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->width, 1);
  EXPECT_EQ(bitmap->height, 1);
  // Three pixel bytes pad to a four-byte row.
  ASSERT_EQ(bitmap->rows.size(), 4u);
  EXPECT_EQ(bitmap->rows[0], 245);  // blue, green, red, then the padding byte
  EXPECT_EQ(bitmap->rows[1], 243);
  EXPECT_EQ(bitmap->rows[2], 238);
}

TEST(TextureParse, OddWidthRowsAreStrideOfFourAndBottomRowFirst) {
  const auto file = MakeBmp(365, 343, Gradient);
  GuardedBytes bytes(file);
  const auto bitmap = ParseBitmapFile(bytes.Span());
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->width, 365);
  EXPECT_EQ(bitmap->height, 343);
  // 365 pixels take 1095 bytes, padded to a stride of 1096.
  ASSERT_EQ(bitmap->rows.size(), 1096u * 343u);
  // The first stored row is the picture's bottom row (y = 342 from the top).
  const Rgb bottomLeft = Gradient(0, 342);
  EXPECT_EQ(bitmap->rows[0], bottomLeft.b);
  EXPECT_EQ(bitmap->rows[1], bottomLeft.g);
  EXPECT_EQ(bitmap->rows[2], bottomLeft.r);
  const Rgb topRight = Gradient(364, 0);
  // The top row is stored last, at 342 strides in, and its rightmost pixel starts 364 x 3 bytes
  // into it.
  const size_t last = 342u * 1096u + 364u * 3u;
  EXPECT_EQ(bitmap->rows[last], topRight.b);
  EXPECT_EQ(bitmap->rows[last + 2], topRight.r);
}

TEST(TextureParse, LaterInfoHeaderVersionsAndTheCoreHeaderAreAccepted) {
  for (const uint32_t headerBytes : {40u, 108u, 124u}) {
    BmpFields f;
    f.width = 5;
    f.height = 2;
    f.infoHeaderBytes = headerBytes;
    const auto file = MakeBmp(f, Gradient);
    GuardedBytes bytes(file);
    const auto bitmap = ParseBitmapFile(bytes.Span());
    ASSERT_TRUE(bitmap) << headerBytes;
    // Five pixels take 15 bytes, padded to 16, and there are two rows.
    EXPECT_EQ(bitmap->rows.size(), 16u * 2u);
  }

  // BITMAPCOREHEADER: 16-bit sizes, 12 bytes.
  std::vector<uint8_t> core(14 + 12 + 8 * 2, 0);
  // Pixels start at 26, just past the 14-byte file header and the 12-byte core header; each
  // 2-pixel row is 6 bytes padded to 8, so 16 in all.
  core[0] = 'B';
  core[1] = 'M';
  PutU32(core, 10, 26);
  PutU32(core, 14, 12);
  PutU16(core, 18, 2);  // width
  PutU16(core, 20, 2);  // height
  PutU16(core, 22, 1);
  PutU16(core, 24, 24);
  GuardedBytes bytes(core);
  const auto bitmap = ParseBitmapFile(bytes.Span());
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->width, 2);
  EXPECT_EQ(bitmap->height, 2);
  EXPECT_EQ(bitmap->rows.size(), 16u);
}

struct MalformedCase {
  std::string name;
  std::vector<uint8_t> file;
};

std::vector<MalformedCase> MalformedFiles() {
  BmpFields good;
  good.width = 5;
  good.height = 3;
  const auto valid = MakeBmp(good, Gradient);
  // Copies the good fields, applies one change and builds a whole new file, so sizes and offsets
  // stay consistent with the change.
  auto with = [&](auto change) {
    BmpFields f = good;
    change(f);
    return MakeBmp(f, Gradient);
  };
  // Overwrites one 32-bit field of the valid file in place, leaving every other field and the
  // file's length as they were.
  auto patched = [&](size_t at, uint32_t value) {
    auto file = valid;
    PutU32(file, at, value);
    return file;
  };

  std::vector<MalformedCase> cases;
  cases.push_back({"empty", {}});
  cases.push_back(
      {"only the file header", std::vector<uint8_t>(valid.begin(), valid.begin() + 14)});
  cases.push_back({"header cut short", std::vector<uint8_t>(valid.begin(), valid.begin() + 40)});
  auto notBm = valid;
  notBm[0] = 'X';
  cases.push_back({"not BM", notBm});
  cases.push_back({"unknown header size", with([](BmpFields& f) { f.infoHeaderBytes = 64; })});
  cases.push_back({"16 bits", with([](BmpFields& f) { f.bitsPerPixel = 16; })});
  cases.push_back({"32 bits", with([](BmpFields& f) { f.bitsPerPixel = 32; })});
  cases.push_back({"8 bits", with([](BmpFields& f) { f.bitsPerPixel = 8; })});
  cases.push_back({"two planes", with([](BmpFields& f) { f.planes = 2; })});
  cases.push_back({"RLE8", with([](BmpFields& f) { f.compression = 1; })});
  cases.push_back({"bit fields", with([](BmpFields& f) { f.compression = 3; })});
  cases.push_back({"top-down", with([](BmpFields& f) { f.height = -3; })});
  // Offsets 18 and 22 are the info header's width and height; offset 10 is where the pixels start.
  cases.push_back({"zero width", patched(18, 0)});
  cases.push_back({"zero height", patched(22, 0)});
  // Three rows of 16 bytes need 48; this claims 47.
  cases.push_back(
      {"image size below its rows", with([](BmpFields& f) { f.imageBytes = 16 * 3 - 1; })});
  auto truncated = valid;
  truncated.pop_back();  // the last row's padding is missing
  cases.push_back({"last row one byte short", truncated});
  cases.push_back({"pixels past the end", patched(10, static_cast<uint32_t>(valid.size()) + 1)});
  cases.push_back({"pixels inside the header", patched(10, 20)});
  cases.push_back({"absurd width", patched(18, 0x7FFFFFFF)});
  cases.push_back({"absurd height", patched(22, 0x7FFFFFFF)});
  // 0x40000000 squared is 2^60, which wraps to 0 in 32 bits, so a check made on a wrapped product
  // would pass.
  auto both = patched(18, 0x40000000);
  PutU32(both, 22, 0x40000000);
  cases.push_back({"width x height wraps", both});
  return cases;
}

TEST(TextureParse, MalformedFilesAreRefusedWithoutReadingPastTheirEnd) {
  for (const MalformedCase& c : MalformedFiles()) {
    GuardedBytes bytes(c.file);
    EXPECT_FALSE(ParseBitmapFile(bytes.Span())) << c.name;
  }
}

}  // namespace
