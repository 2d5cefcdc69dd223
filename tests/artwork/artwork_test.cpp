// artwork_test.cpp -- runs kv2005-make-bitmaps into temporary folders and checks what it wrote.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "resources/bitmap_ids.h"
#include "tools/artwork/pictures.h"

namespace fs = std::filesystem;

namespace {

struct Expected {
  uint16_t id;
  int32_t width;
  int32_t height;
  uint16_t bitsPerPixel;
};
void PrintTo(const Expected& e, std::ostream* os) { *os << "bitmap " << e.id; }

// What the generator's own table promises for each file it writes.
const std::vector<Expected> bitmapTable = [] {
  std::vector<Expected> expected;
  for (const PictureEntry& picture : pictureTable) {
    expected.push_back(
        {picture.id, picture.width, picture.height, static_cast<uint16_t>(picture.bitsPerPixel)});
  }
  return expected;
}();

using Bytes = std::vector<uint8_t>;

uint32_t Read32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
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
  const std::array<uint8_t, 3>& At(int x, int y) const {
    return rgb[size_t(y) * size_t(width) + size_t(x)];
  }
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
      for (const Expected& e : bitmapTable)
        files[run][e.id] = ReadFile(out / (std::to_string(e.id) + ".bmp"));
    }
  }
  static void TearDownTestSuite() {
    for (const fs::path& dir : dirs)
      if (!dir.empty()) fs::remove_all(dir);
  }
  static const Bytes& File(uint16_t id) { return files[0][id]; }
  static std::string Listing(const char* name) {
    const Bytes bytes = ReadFile(dirs[0] / name);
    return std::string(bytes.begin(), bytes.end());
  }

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
    for (uint32_t pad = used; pad < rowBytes; ++pad)
      ASSERT_EQ(b[54 + size_t(row) * rowBytes + pad], 0) << e.id;
}

INSTANTIATE_TEST_SUITE_P(EveryBitmap, BitmapFormatTest, ::testing::ValuesIn(bitmapTable),
                         [](const auto& test) { return "id" + std::to_string(test.param.id); });

TEST_F(ArtworkTest, TintPixelIsExactlyPaleBlueInAPaddedRow) {
  const Bytes& b = File(kCubeTintBitmap);
  ASSERT_EQ(b.size(), 58u);
  EXPECT_EQ(b[54], 245);  // blue
  EXPECT_EQ(b[55], 243);  // green
  EXPECT_EQ(b[56], 238);  // red
  EXPECT_EQ(b[57], 0);
}

TEST_F(ArtworkTest, BannerUsesFiveBitsPerChannelWithTheTopBitClear) {
  const Bytes& b = File(kBannerBitmap);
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

// The tunnel repeats its wall three times around and streams it along. The wall's plates repeat
// at half the picture as well (two along, eight around) and its ring and lamps vary smoothly
// across both lines, so the line across the middle is the same kind of line as the seam where
// the picture meets its next copy: a seam that the tiling adds would step much further than it.
TEST_F(ArtworkTest, TunnelWallTilesWithoutASeam) {
  const Picture p = Decode24(File(kTunnelWallBitmap));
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
  // Columns and rows at each edge, for an overlay stretched over the whole screen, that a
  // projector cropping 5 % of each side would cut off: no ink there.
  int safeMargin = 2;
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
      const int m = c.safeMargin;
      const bool edge =
          x < c.hiddenLeftColumns + m || x >= p.width - m || y < m || y >= p.height - m;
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
                         // stays under half white: even its two copies crossing add up to less
                         // than the text's white, which stays the brightest thing on screen.
                         ::testing::Values(LetteringCase{kTitleBitmap, 0, 80, 120},
                                           LetteringCase{kCubeOverlayBitmap, 0, 255, 255, 26},
                                           LetteringCase{kTunnelOverlayBitmap, 0, 255, 255},
                                           LetteringCase{kInvitationBitmap, 64, 255, 255}),
                         [](const auto& test) { return "id" + std::to_string(test.param.id); });

// Its two copies lie on top of each other about the centre, so what is bright there adds up
// twice: the brightest line is the outer ring, and everything within it stays dim.
TEST_F(ArtworkTest, TitleEmblemKeepsItsBrightestPartsAwayFromTheCentre) {
  const Picture p = Decode24(File(kTitleBitmap));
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
  const Picture p = Decode24(File(kInvitationBitmap));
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
  const Picture p = Decode24(File(kTunnelOverlayBitmap));
  for (int y = 128; y < 320; ++y)
    for (int x = 128; x < 384; ++x) ASSERT_LE(p.At(x, y)[0], 4) << x << "," << y;
}

TEST_F(ArtworkTest, PicturesAreNotFlat) {
  for (const uint16_t id :
       {kMeshPatternBitmap, kNebulaBitmap, kTunnelWallBitmap, kPartyHallBitmap, kCubeFaceBitmap,
        kHarbourBitmap, kValleyBitmap, kEmblemBitmap, kCircuitBitmap, kFireBitmap, kGlacierBitmap,
        kSpheresBitmap, kReefBitmap, kForestBitmap, kStageBitmap}) {
    const Picture p = Decode24(File(static_cast<uint16_t>(id)));
    std::array<uint8_t, 3> lo{255, 255, 255}, hi{0, 0, 0};
    for (const auto& px : p.rgb)
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::min(lo[c], px[c]);
        hi[c] = std::max(hi[c], px[c]);
      }
    EXPECT_GT(int(hi[0]) + hi[1] + hi[2] - lo[0] - lo[1] - lo[2], 240) << id;
  }
}

// The plain listing is what the build knows of the picture table: every picture written, each
// once, and nothing that this test's table (the sizes the show expects) does not know.
TEST_F(ArtworkTest, PlainListingNamesEveryPictureWithItsSizeAndFile) {
  std::istringstream listing(Listing("bitmaps.txt"));
  std::string line;
  std::vector<Expected> listed;
  while (std::getline(listing, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Expected e{};
    std::string file;
    ASSERT_TRUE(fields >> e.id >> e.width >> e.height >> e.bitsPerPixel >> file) << line;
    EXPECT_EQ(file, std::to_string(e.id) + ".bmp");
    EXPECT_TRUE(fs::is_regular_file(dirs[0] / file)) << file;
    listed.push_back(e);
  }
  ASSERT_EQ(listed.size(), bitmapTable.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].id, bitmapTable[i].id);
    EXPECT_EQ(listed[i].width, bitmapTable[i].width) << listed[i].id;
    EXPECT_EQ(listed[i].height, bitmapTable[i].height) << listed[i].id;
    EXPECT_EQ(listed[i].bitsPerPixel, bitmapTable[i].bitsPerPixel) << listed[i].id;
  }
}

// The assembly embeds each BMP by absolute path and lists it once in the table the executable
// walks; the resource script names the same files for a Windows build.
TEST_F(ArtworkTest, AssemblyAndResourceScriptNameEveryPictureOnce) {
  const std::string assembly = Listing("embedded_bitmaps.S");
  const std::string script = Listing("bitmaps.rc");
  const std::string folder = fs::absolute(dirs[0]).lexically_normal().generic_string();
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (const Expected& e : bitmapTable) {
    const std::string id = std::to_string(e.id);
    const std::string file = folder + "/" + id + ".bmp";
    EXPECT_EQ(count(assembly, ".incbin \"" + file + "\"\n"), 1u) << id;
    EXPECT_EQ(count(assembly, "  .quad " + id + "\n"), 1u) << id;
    EXPECT_EQ(count(script, "\n" + id + " BITMAP \"" + file + "\"\n"), 1u) << id;
  }
  EXPECT_EQ(count(assembly, ".incbin"), bitmapTable.size());
  EXPECT_EQ(count(script, " BITMAP "), bitmapTable.size());
  EXPECT_EQ(count(assembly, "  .quad 0\n"), 1u) << "one end row";
}

std::string Preprocess(const fs::path& source, const std::string& flags) {
  const fs::path out = source.parent_path() / "preprocessed.s";
  const std::string command = Quoted(KV_C_COMPILER) + " -E -P -x assembler-with-cpp " + flags +
                              " " + Quoted(source) + " -o " + Quoted(out);
  if (std::system(command.c_str()) != 0) return {};
  const Bytes bytes = ReadFile(out);
  return std::string(bytes.begin(), bytes.end());
}

// The stack note is an ELF section: an assembler for another object format (PE for a Windows
// build) rejects it, so the preprocessor drops it there; rows hold pointers of the target's size.
TEST_F(ArtworkTest, AssemblyFitsItsTarget) {
  const fs::path source = dirs[0] / "embedded_bitmaps.S";
  const std::string elf =
      Preprocess(source, "-U__ELF__ -D__ELF__=1 -U__SIZEOF_POINTER__ -D__SIZEOF_POINTER__=8");
  const std::string pe = Preprocess(source,
                                    "-U__ELF__ -U__SIZEOF_POINTER__ -D__SIZEOF_POINTER__=4 "
                                    "-U__USER_LABEL_PREFIX__ -D__USER_LABEL_PREFIX__=_");
  ASSERT_FALSE(elf.empty());
  ASSERT_FALSE(pe.empty());
  EXPECT_NE(elf.find(".section .note.GNU-stack"), std::string::npos);
  EXPECT_EQ(pe.find("GNU-stack"), std::string::npos);
  EXPECT_NE(elf.find(".quad kv_bitmap_101, kv_bitmap_101_end"), std::string::npos);
  EXPECT_NE(pe.find(".long kv_bitmap_101, kv_bitmap_101_end"), std::string::npos);
  EXPECT_NE(elf.find(".globl kvEmbeddedBitmaps"), std::string::npos);
  EXPECT_NE(pe.find(".globl _kvEmbeddedBitmaps"), std::string::npos);
}

TEST_F(ArtworkTest, TwoRunsWriteTheSameBytes) {
  for (const Expected& e : bitmapTable) EXPECT_TRUE(files[0][e.id] == files[1][e.id]) << e.id;
}

TEST(ArtworkGenerator, FailsWithoutAnOutputFolder) { EXPECT_NE(RunGenerator(""), 0); }

TEST(ArtworkGenerator, RefusesAFolderTheListingsCannotName) {
  const fs::path dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(RunGenerator(Quoted(dir / "say \"cheese\"")), 1);
  EXPECT_FALSE(fs::exists(dir / "say \"cheese\""));
  fs::remove_all(dir);
}

TEST(ArtworkGenerator, FailsWhenTheOutputFolderCannotBeMade) {
  const fs::path dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir / "plain-file") << "x";
  EXPECT_NE(RunGenerator(Quoted(dir / "plain-file" / "bitmaps")), 0);
  fs::remove_all(dir);
}

// The desktop icons at the hicolor theme's usual sizes, as the build asks for them.
constexpr std::array<int, 6> iconSizes = {16, 32, 48, 64, 128, 256};

struct Rgba {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  const uint8_t* At(int x, int y) const {
    return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
  }
};

// Reads a PNG with libpng's own decoder, so the check does not trust the writer's view of it.
bool ReadRgba(const fs::path& path, Rgba& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  out.width = int(image.width);
  out.height = int(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
}

std::string IconArguments(const fs::path& folder, const std::string& sizes) {
  std::string arguments = "--icons ";
  arguments += Quoted(folder);
  arguments += sizes;
  return arguments;
}

class IconTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string sizes;
    for (int size : iconSizes) {
      sizes += ' ';
      sizes += std::to_string(size);
    }
    for (int run = 0; run < 2; ++run) {
      dirs[run] = MakeTempDir();
      ASSERT_FALSE(dirs[run].empty());
      ASSERT_EQ(RunGenerator(IconArguments(dirs[run] / "icons", sizes)), 0);
    }
  }
  static void TearDownTestSuite() {
    for (const fs::path& dir : dirs)
      if (!dir.empty()) fs::remove_all(dir);
  }
  static fs::path Icon(int run, int size) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    return dirs[size_t(run)] / "icons" / folder / "kv2005.png";
  }
  static inline std::array<fs::path, 2> dirs;
};

// Round, so transparent in the corners; the emblem's blue disc, its ring and a white K inside.
TEST_F(IconTest, EverySizeIsTheRoundEmblemOnTransparency) {
  for (int size : iconSizes) {
    Rgba icon;
    ASSERT_TRUE(ReadRgba(Icon(0, size), icon)) << size;
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
      EXPECT_EQ(icon.At(x, y)[3], 0) << size << " corner " << x << "," << y;
    int opaque = 0, white = 0, blue = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const uint8_t* p = icon.At(x, y);
        if (p[3] < 255) continue;
        ++opaque;
        white += p[0] > 230 && p[1] > 230 && p[2] > 230;
        blue += p[2] > p[0] + 60 && p[2] > p[1] + 30;
      }
    // A disc of radius 60/128 of the side covers 69 % of the square; its edge is soft.
    EXPECT_NEAR(double(opaque) / (size * size), 0.69, 0.09) << size;
    EXPECT_GT(white, opaque / 20) << size;
    EXPECT_GT(blue, opaque / 3) << size;
  }
}

TEST_F(IconTest, TwoRunsWriteTheSameBytes) {
  for (int size : iconSizes) {
    const Bytes first = ReadFile(Icon(0, size));
    ASSERT_FALSE(first.empty()) << size;
    EXPECT_TRUE(first == ReadFile(Icon(1, size))) << size;
  }
}

TEST_F(IconTest, WritesOnlyTheSizesAskedFor) {
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(dirs[0] / "icons"))
    folders.push_back(entry.path().filename().string());
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders,
            (std::vector<std::string>{"128x128", "16x16", "256x256", "32x32", "48x48", "64x64"}));
}

TEST(IconGenerator, RefusesSizesThatAreNotIconSizes) {
  const fs::path dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  for (const char* sizes : {"", " 0", " -16", " 16px", " 4096"})
    EXPECT_EQ(RunGenerator(IconArguments(dir / "icons", sizes)), 2) << "'" << sizes << "'";
  fs::remove_all(dir);
}

}  // namespace
