// artwork_test.cpp -- runs kv2005-make-bitmaps into temporary folders and checks what it wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Expected {
  uint16_t id;
  int32_t width;
  int32_t height;
  uint16_t bitsPerPixel;
};
void PrintTo(const Expected& e, std::ostream* os) { *os << "bitmap " << e.id; }

constexpr std::array<Expected, 21> bitmapTable = {{
    {101, 256, 256, 24}, {106, 800, 600, 24}, {121, 512, 512, 24}, {122, 1, 1, 24},     {131, 256, 256, 24},
    {138, 800, 657, 24}, {169, 255, 98, 16},  {180, 365, 343, 24}, {182, 512, 512, 24}, {183, 512, 512, 24},
    {197, 512, 512, 24}, {198, 800, 600, 24}, {201, 800, 600, 24}, {202, 128, 128, 24}, {203, 640, 480, 24},
    {206, 640, 480, 24}, {209, 800, 600, 24}, {210, 640, 480, 24}, {211, 640, 480, 24}, {212, 800, 600, 24},
    {213, 640, 427, 24},
}};

using Bytes = std::vector<uint8_t>;

uint32_t Read32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Read16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

Bytes ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

fs::path MakeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "kv2005-artwork-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// A path as one shell word.
std::string Quoted(const fs::path& path) {
  std::string word = "'";
  for (char c : path.string()) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  word += '\'';
  return word;
}

int RunGenerator(const std::string& arguments) {
  std::string command = Quoted(KV_MAKE_BITMAPS);
  command += ' ';
  command += arguments;
  command += " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A 24-bit picture read back top row first, for pixel checks.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::array<uint8_t, 3>> rgb;
  const std::array<uint8_t, 3>& At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

Picture Decode24(const Bytes& file) {
  Picture p;
  p.width = int32_t(Read32(file, 18));
  p.height = int32_t(Read32(file, 22));
  const size_t rowBytes = (size_t(p.width) * 3 + 3) & ~size_t(3);
  p.rgb.resize(size_t(p.width) * size_t(p.height));
  for (int y = 0; y < p.height; ++y) {
    const size_t row = 54 + size_t(p.height - 1 - y) * rowBytes;  // stored bottom-up
    for (int x = 0; x < p.width; ++x) {
      const size_t at = row + size_t(x) * 3;
      p.rgb[size_t(y) * size_t(p.width) + size_t(x)] = {file[at + 2], file[at + 1], file[at]};
    }
  }
  return p;
}

// Both runs of the generator, made once for the whole suite.
class ArtworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (int run = 0; run < 2; ++run) {
      dirs[run] = MakeTempDir();
      ASSERT_FALSE(dirs[run].empty());
      // The second run writes into a folder that does not exist yet: the generator creates it.
      const fs::path out = run == 0 ? dirs[run] : dirs[run] / "nested" / "bitmaps";
      ASSERT_EQ(RunGenerator(Quoted(out)), 0);
      for (const Expected& e : bitmapTable) files[run][e.id] = ReadFile(out / (std::to_string(e.id) + ".bmp"));
    }
  }
  static void TearDownTestSuite() {
    for (const fs::path& dir : dirs)
      if (!dir.empty()) fs::remove_all(dir);
  }
  static const Bytes& File(uint16_t id) { return files[0][id]; }

  static inline std::array<fs::path, 2> dirs;
  static inline std::array<std::map<uint16_t, Bytes>, 2> files;
};

class BitmapFormatTest : public ArtworkTest, public ::testing::WithParamInterface<Expected> {};

TEST_P(BitmapFormatTest, HasTheTableSizeDepthAndUncompressedBottomUpLayout) {
  const Expected e = GetParam();
  const Bytes& b = File(e.id);
  ASSERT_GE(b.size(), 54u) << e.id;
  const uint32_t rowBytes = (uint32_t(e.width) * e.bitsPerPixel / 8 + 3) & ~3u;
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(Read32(b, 2), b.size());
  EXPECT_EQ(Read32(b, 10), 54u) << "no colour table between the headers and the pixels";
  EXPECT_EQ(Read32(b, 14), 40u) << "BITMAPINFOHEADER";
  EXPECT_EQ(int32_t(Read32(b, 18)), e.width);
  EXPECT_EQ(int32_t(Read32(b, 22)), e.height) << "positive height: bottom-up";
  EXPECT_EQ(Read16(b, 26), 1);
  EXPECT_EQ(Read16(b, 28), e.bitsPerPixel);
  EXPECT_EQ(Read32(b, 30), 0u) << "BI_RGB";
  EXPECT_EQ(Read32(b, 46), 0u) << "no palette";
  ASSERT_EQ(b.size(), 54u + size_t(rowBytes) * size_t(e.height));
  const uint32_t used = uint32_t(e.width) * e.bitsPerPixel / 8;
  for (int32_t row = 0; row < e.height; ++row)
    for (uint32_t pad = used; pad < rowBytes; ++pad) ASSERT_EQ(b[54 + size_t(row) * rowBytes + pad], 0) << e.id;
}

INSTANTIATE_TEST_SUITE_P(EveryBitmap, BitmapFormatTest, ::testing::ValuesIn(bitmapTable),
                         [](const auto& info) { return "id" + std::to_string(info.param.id); });

TEST_F(ArtworkTest, TintPixelIsExactlyPaleBlueInAPaddedRow) {
  const Bytes& b = File(122);
  ASSERT_EQ(b.size(), 58u);
  EXPECT_EQ(b[54], 245);  // blue
  EXPECT_EQ(b[55], 243);  // green
  EXPECT_EQ(b[56], 238);  // red
  EXPECT_EQ(b[57], 0);
}

TEST_F(ArtworkTest, BannerUsesFiveBitsPerChannelWithTheTopBitClear) {
  const Bytes& b = File(169);
  const size_t rowBytes = (255 * 2 + 3) & ~size_t(3);
  bool coloured = false;
  for (size_t row = 0; row < 98; ++row)
    for (size_t x = 0; x < 255; ++x) {
      const uint16_t v = Read16(b, 54 + row * rowBytes + x * 2);
      ASSERT_EQ(v & 0x8000, 0);
      coloured |= ((v >> 10) & 31) != (v & 31);
    }
  EXPECT_TRUE(coloured) << "the banner is a colour picture";
}

// The tunnel repeats its wall three times around and streams it along. Every feature of the wall
// repeats at half the picture as well (two plates along, eight around, rings and lights on
// those periods), so the line across the middle is the same kind of line as the seam where the
// picture meets its next copy: a seam that the tiling adds would step much further than it.
TEST_F(ArtworkTest, TunnelWallTilesWithoutASeam) {
  const Picture p = Decode24(File(131));
  auto step = [&](int x0, int y0, int x1, int y1) {
    int sum = 0;
    for (int c = 0; c < 3; ++c) sum += std::abs(int(p.At(x0, y0)[c]) - int(p.At(x1, y1)[c]));
    return double(sum);
  };
  double seamX = 0, seamY = 0, middleX = 0, middleY = 0;
  double worstSeamX = 0, worstSeamY = 0, worstInsideX = 0, worstInsideY = 0;
  for (int i = 0; i < 256; ++i) {
    seamX += step(255, i, 0, i);
    seamY += step(i, 255, i, 0);
    middleX += step(127, i, 128, i);
    middleY += step(i, 127, i, 128);
    worstSeamX = std::max(worstSeamX, step(255, i, 0, i));
    worstSeamY = std::max(worstSeamY, step(i, 255, i, 0));
    for (int k = 0; k < 255; ++k) {
      worstInsideX = std::max(worstInsideX, step(k, i, k + 1, i));
      worstInsideY = std::max(worstInsideY, step(i, k, i, k + 1));
    }
  }
  EXPECT_LE(seamX, middleX * 1.25 + 256.0);
  EXPECT_LE(seamY, middleY * 1.25 + 256.0);
  EXPECT_LE(worstSeamX, worstInsideX);
  EXPECT_LE(worstSeamY, worstInsideY);
}

struct LetteringCase {
  uint16_t id;
  int hiddenLeftColumns;  // columns that never reach the screen
  int brightestAtLeast;   // range of the picture's brightest grey
  int brightestAtMost;
};
void PrintTo(const LetteringCase& c, std::ostream* os) { *os << "bitmap " << c.id; }

class LetteringTest : public ArtworkTest, public ::testing::WithParamInterface<LetteringCase> {};

// The overlays are added onto the frame: any colour would tint the scene below, and text that
// touches the border or the hidden strip would be cut.
TEST_P(LetteringTest, IsWhiteOnBlackAndClearOfTheEdges) {
  const LetteringCase c = GetParam();
  const Picture p = Decode24(File(c.id));
  uint8_t brightest = 0;
  double sum = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const auto& px = p.At(x, y);
      ASSERT_TRUE(px[0] == px[1] && px[1] == px[2]) << c.id << " at " << x << "," << y;
      brightest = std::max(brightest, px[0]);
      sum += px[0];
      const bool edge = x < c.hiddenLeftColumns + 2 || x >= p.width - 2 || y < 2 || y >= p.height - 2;
      if (edge) {
        ASSERT_LE(px[0], 8) << c.id << " has ink at " << x << "," << y;
      }
    }
  EXPECT_GE(brightest, c.brightestAtLeast);
  EXPECT_LE(brightest, c.brightestAtMost);
  EXPECT_LT(sum / (p.width * p.height), 255 * 0.3) << "mostly black";
}

INSTANTIATE_TEST_SUITE_P(Overlays, LetteringTest,
                         // The title emblem tumbles under the invitation's added text, so it
                         // stops short of white: the text stays the brightest thing on screen.
                         ::testing::Values(LetteringCase{121, 0, 160, 220},
                                           LetteringCase{182, 0, 255, 255},
                                           LetteringCase{197, 0, 255, 255},
                                           LetteringCase{183, 64, 255, 255}),
                         [](const auto& info) { return "id" + std::to_string(info.param.id); });

// Its two copies lie on top of each other about the centre, so what is bright there adds up
// twice: the brightest line is the outer ring, and everything within it stays dim.
TEST_F(ArtworkTest, TitleEmblemKeepsItsBrightestPartsAwayFromTheCentre) {
  const Picture p = Decode24(File(121));
  int brightestInside = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (std::hypot(x + 0.5 - 256.0, y + 0.5 - 256.0) < 200.0)
        brightestInside = std::max(brightestInside, int(p.At(x, y)[0]));
  EXPECT_GT(brightestInside, 60) << "the lettering still shows";
  EXPECT_LE(brightestInside, 150);
}

// The intro slides the invitation up from half a screen below the view, starting the moment the
// text is due: its first line must enter at the bottom edge then, not pop up mid-screen, so
// the upper half is black and the lettering starts just below the middle.
TEST_F(ArtworkTest, InvitationFillsOnlyTheLowerHalf) {
  const Picture p = Decode24(File(183));
  int firstInkRow = -1, lastInkRow = -1;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.At(x, y)[0] > 8) {
        if (firstInkRow < 0) firstInkRow = y;
        lastInkRow = y;
      }
  EXPECT_GE(firstInkRow, 256);
  EXPECT_LE(firstInkRow, 256 + 24) << "the text starts as it enters";
  EXPECT_GE(lastInkRow, 512 - 40) << "the block uses the lower half";
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < p.width; ++x) ASSERT_EQ(p.At(x, y)[0], 0) << x << "," << y;
}

TEST_F(ArtworkTest, TunnelOverlayKeepsItsCentreDark) {
  const Picture p = Decode24(File(197));
  for (int y = 128; y < 320; ++y)
    for (int x = 128; x < 384; ++x) ASSERT_LE(p.At(x, y)[0], 4) << x << "," << y;
}

TEST_F(ArtworkTest, PicturesAreNotFlat) {
  for (uint16_t id : {101, 106, 131, 138, 180, 198, 201, 202, 203, 206, 209, 210, 211, 212, 213}) {
    const Picture p = Decode24(File(id));
    std::array<uint8_t, 3> lo{255, 255, 255}, hi{0, 0, 0};
    for (const auto& px : p.rgb)
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::min(lo[c], px[c]);
        hi[c] = std::max(hi[c], px[c]);
      }
    EXPECT_GT(int(hi[0]) + hi[1] + hi[2] - lo[0] - lo[1] - lo[2], 240) << id;
  }
}

TEST_F(ArtworkTest, TwoRunsWriteTheSameBytes) {
  for (const Expected& e : bitmapTable) EXPECT_TRUE(files[0][e.id] == files[1][e.id]) << e.id;
}

TEST(ArtworkGenerator, FailsWithoutAnOutputFolder) { EXPECT_NE(RunGenerator(""), 0); }

TEST(ArtworkGenerator, FailsWhenTheOutputFolderCannotBeMade) {
  const fs::path dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir / "plain-file") << "x";
  EXPECT_NE(RunGenerator(Quoted(dir / "plain-file" / "bitmaps")), 0);
  fs::remove_all(dir);
}

}  // namespace
