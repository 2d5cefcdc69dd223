// embedded_bitmaps_test.cpp -- every picture of the generator's table is inside the executable,
// byte for byte: the build embeds what the generator listed, not a list of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Reads the generator's listing bitmaps.txt in KV_BITMAP_DIR, where each line that is not blank
// and does not start with '#' gives an id, width, height, bits per pixel and file name. Each
// listed file's bytes must equal what FindBitmapResource returns for that id. The final count
// keeps an empty or comment-only listing from passing.
TEST(EmbeddedBitmaps, HoldEveryListedPictureByteForByte) {
  const fs::path folder = KV_BITMAP_DIR;
  std::ifstream listing(folder / "bitmaps.txt");
  ASSERT_TRUE(listing) << folder;
  std::string line;
  int pictures = 0;
  while (std::getline(listing, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int id = 0, width = 0, height = 0, bitsPerPixel = 0;
    std::string file;
    ASSERT_TRUE(fields >> id >> width >> height >> bitsPerPixel >> file) << line;
    std::ifstream bmp(folder / file, std::ios::binary);
    const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(bmp)),
                                      std::istreambuf_iterator<char>());
    // A missing or empty file reads as empty, and an unknown id also gives an empty span, so
    // without this check the two would compare equal.
    ASSERT_FALSE(stored.empty()) << file;
    const std::span<const uint8_t> embedded = platform::FindBitmapResource(uint16_t(id));
    // Sizes are compared first, so std::equal over the embedded range cannot read past the end of
    // stored.
    ASSERT_EQ(embedded.size(), stored.size()) << id;
    EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), stored.begin())) << id;
    ++pictures;
  }
  EXPECT_GE(pictures, 1);
}

// The test expects none of these three ids to be listed, so each must give an empty span.
TEST(EmbeddedBitmaps, FindNothingForAnIdOutsideTheTable) {
  EXPECT_TRUE(platform::FindBitmapResource(0).empty());
  EXPECT_TRUE(platform::FindBitmapResource(100).empty());
  EXPECT_TRUE(platform::FindBitmapResource(65535).empty());
}

}  // namespace
