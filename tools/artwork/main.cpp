// main.cpp -- kv2005-make-bitmaps: paints every picture of the show from code.
//   kv2005-make-bitmaps OUTDIR          OUTDIR/<id>.bmp for each picture, and the listings that
//                                       embed them (embedded_bitmaps.S, bitmaps.rc, bitmaps.txt)
//   kv2005-make-bitmaps --icons OUTDIR SIZE...
//                                       OUTDIR/<size>x<size>/kv2005.png, the desktop icons
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bmp_writer.h"
#include "icons.h"
#include "listings.h"
#include "pictures.h"
#include "text.h"

namespace {

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  return WriteFileBytes(path.string(), std::vector<uint8_t>(text.begin(), text.end()));
}

// The listings name the BMPs by absolute path with forward slashes, so the assembler and the
// resource compiler find them from whichever folder they run in.
std::string ListingFolder(const std::filesystem::path& outDir) {
  std::filesystem::path absolute = std::filesystem::absolute(outDir).lexically_normal();
  if (!absolute.has_filename()) absolute = absolute.parent_path();  // a trailing slash
  return absolute.generic_string();
}

int WriteBitmaps(const std::filesystem::path& outDir, const std::string& folder) {
  for (const PictureEntry& picture : pictureTable) {
    Image image(picture.width, picture.height);
    picture.paint(image);
    const std::string path = (outDir / BitmapFileName(picture)).string();
    if (!WriteFileBytes(path, EncodeBmp(image, picture.bitsPerPixel))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  // The listings come last: a build that sees them finds every picture they name.
  const struct {
    const char* name;
    std::string text;
  } listings[] = {{assemblyListingName, AssemblyListing(pictureTable, folder)},
                  {resourceScriptName, ResourceScript(pictureTable, folder)},
                  {plainListingName, PlainListing(pictureTable)}};
  for (const auto& listing : listings)
    if (!WriteText(outDir / listing.name, listing.text)) {
      std::fprintf(stderr, "cannot write %s\n", (outDir / listing.name).c_str());
      return 1;
    }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool icons = argc >= 4 && std::string_view(argv[1]) == "--icons";
  std::vector<int> iconSizes;
  for (int i = 3; icons && i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*argv[i] == '\0' || *end != '\0' || size < 1 || size > largestIconSize) {
      std::fprintf(stderr, "icon size %s is not a whole number from 1 to %d\n", argv[i],
                   largestIconSize);
      return 2;
    }
    iconSizes.push_back(int(size));
  }
  if (!(argc == 2 && argv[1][0] != '-') && !icons) {
    std::fprintf(stderr, "usage: %s OUTDIR\n       %s --icons OUTDIR SIZE...\n", argv[0], argv[0]);
    return 2;
  }
  const std::filesystem::path outDir = icons ? argv[2] : argv[1];
  const std::string folder = ListingFolder(outDir);
  if (!icons && !FitsInListings(folder)) {
    std::fprintf(stderr, "cannot name %s in the listings (quote, backslash or line break)\n",
                 folder.c_str());
    return 1;
  }
  std::error_code error;
  std::filesystem::create_directories(outDir, error);
  if (error) {
    std::fprintf(stderr, "cannot create %s: %s\n", outDir.c_str(), error.message().c_str());
    return 1;
  }
  std::string fontError;
  if (!OpenFonts(KV_FONT_DIR, fontError)) {
    std::fprintf(stderr, "%s\n", fontError.c_str());
    return 1;
  }
  if (icons) {
    std::string iconError;
    if (!WriteIcons(outDir, iconSizes, iconError)) {
      std::fprintf(stderr, "%s\n", iconError.c_str());
      return 1;
    }
    return 0;
  }
  return WriteBitmaps(outDir, folder);
}
