// show_bitmaps_test.cpp -- the capture tool finds the show's pictures in the show
// program's file, byte for byte as painted, and takes a damaged or foreign file for
// what it is instead of reading past it.
#include "tools/capture/show_bitmaps.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "resources/bitmap_section.h"
#include "tests/support/capture_support.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file into bytes; a path that cannot be opened yields an empty vector rather than
// an error.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The temporary stream truncates the file and closes at the end of this statement, so the bytes
// are on disk before ReadBitmapSection opens the file.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Where the bitmap section starts in the show program's file.
size_t SectionOffset(const std::vector<uint8_t>& program) {
  const char* magic = kBitmapSectionMagic;
  // std::search returns the first match, or end() when the magic is absent, in which case the
  // offset equals program.size().
  const auto found = std::search(program.begin(), program.end(), magic, magic + std::strlen(magic));
  return static_cast<size_t>(found - program.begin());
}

// Each listed picture must come back from the section exactly as its painted file holds it, in
// size and in every byte.
TEST(ShowBitmaps, HoldEveryPaintedPictureByteForByte) {
  const std::vector<uint8_t> section = capture::ReadBitmapSection(KV2005_SHOW_PROGRAM);
  ASSERT_FALSE(section.empty());
  const fs::path folder = KV_BITMAP_DIR;
  std::ifstream listing(folder / "bitmaps.txt");
  ASSERT_TRUE(listing) << folder;
  std::string line;
  int pictures = 0;
  // Lines that are blank or start with '#' are skipped; only the id and file fields are compared,
  // the size fields just have to parse.
  while (std::getline(listing, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int id = 0, width = 0, height = 0, bitsPerPixel = 0;
    std::string file;
    ASSERT_TRUE(fields >> id >> width >> height >> bitsPerPixel >> file) << line;
    const std::vector<uint8_t> painted = ReadBytes(folder / file);
    const std::span<const uint8_t> read = capture::FindInBitmapSection(section, uint16_t(id));
    ASSERT_EQ(read.size(), painted.size()) << id;
    EXPECT_TRUE(std::equal(read.begin(), read.end(), painted.begin())) << id;
    ++pictures;
  }
  // Ids 100 and 0 are not in the section, so the lookup must give an empty span, not a neighbour's
  // bytes.
  EXPECT_GE(pictures, 21);
  EXPECT_TRUE(capture::FindInBitmapSection(section, 100).empty());
  EXPECT_TRUE(capture::FindInBitmapSection(section, 0).empty());
}

// Every damaged, foreign or cut copy of the show program must yield an empty section, never a
// partial read.
TEST(ShowBitmaps, ReadNothingFromAFileThatDoesNotHoldThemWhole) {
  const fs::path folder = capture_test::MakeTempFolder();
  const std::vector<uint8_t> show = ReadBytes(KV2005_SHOW_PROGRAM);
  const size_t section = SectionOffset(show);
  // Guards against the magic being absent, when SectionOffset returns show.size() and every patch
  // below would write out of range.
  ASSERT_LT(section, show.size());
  // Each case starts from a full copy of the show program, so only its one change differs from a
  // valid file.
  const auto patched = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
    std::vector<uint8_t> bytes = show;
    change(bytes);
    return bytes;
  };
  // Writes the value least significant byte first, e.g. 0x10000000 becomes 00 00 00 10 at
  // at..at+3.
  const auto little32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
  };
  // The first directory row follows the section header; the cases patch the fields at +4 and +8 of
  // that row, which their names call row and size.
  const size_t firstRow = section + kBitmapSectionHeaderSize;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"launcher-script", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}},
      {"cut-after-the-directory",
       std::vector<uint8_t>(show.begin(), show.begin() + long(section) + 4096)},
      {"cut-in-the-headers", std::vector<uint8_t>(show.begin(), show.begin() + 40)},
      {"wrong-magic", patched([&](std::vector<uint8_t>& b) { b[section] = 'X'; })},
      {"count-past-the-section",
       patched([&](std::vector<uint8_t>& b) { little32(b, section + 8, 0x10000000); })},
      {"row-past-the-section",
       patched([&](std::vector<uint8_t>& b) { little32(b, firstRow + 4, 0xFFFFFF00); })},
      {"size-past-the-section",
       patched([&](std::vector<uint8_t>& b) { little32(b, firstRow + 8, 0x7FFFFFFF); })},
      {"row-inside-the-directory",
       patched([&](std::vector<uint8_t>& b) { little32(b, firstRow + 4, 0); })},
      {"section-headers-past-the-end",
       patched([&](std::vector<uint8_t>& b) { little32(b, 0x28, 0xFFFFFFF0); })},  // e_shoff
  };
  for (const auto& broken : cases) {
    const fs::path file = folder / broken.name;
    WriteBytes(file, broken.bytes);
    EXPECT_TRUE(capture::ReadBitmapSection(file).empty()) << broken.name;
  }
  // A path that does not exist and a path that is a folder both give an empty section.
  EXPECT_TRUE(capture::ReadBitmapSection(folder / "missing").empty());
  EXPECT_TRUE(capture::ReadBitmapSection(folder).empty());
  // An ELF program without the section: the capture tool itself, which carries no copy.
  EXPECT_TRUE(capture::ReadBitmapSection(KV2005_CAPTURE_PROGRAM).empty());
}

// The capture program is copied alone into an empty folder and run from there, so the show program
// cannot be found beside it.
TEST(ShowBitmaps, CaptureWithoutTheShowProgramSaysSoAndFails) {
  const fs::path folder = capture_test::MakeTempFolder();
  const fs::path lone = folder / "kv2005-capture";
  fs::copy_file(KV2005_CAPTURE_PROGRAM, lone);
  const std::string command = "cd '" + folder.string() + "' && '" + lone.string() +
                              "' --size 64x48 --stills 30 --png out 2>err.txt";
  // std::system returns a wait status; WIFEXITED confirms a normal exit before WEXITSTATUS is read
  // as the code 1.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(capture_test::ReadFile((folder / "err.txt").string()).find("show's pictures"),
            std::string::npos);
  // A failed run must leave no still behind for the 30 requested.
  EXPECT_FALSE(fs::exists(folder / "out" / "30.000.png"));
}

}  // namespace
