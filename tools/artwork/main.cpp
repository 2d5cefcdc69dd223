// main.cpp -- kv2005-make-bitmaps OUTDIR: paints every bitmap of the show and stores OUTDIR/<id>.bmp.
#include <cstdio>
#include <filesystem>
#include <string>

#include "bmp_writer.h"
#include "pictures.h"
#include "text.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path outDir = argv[1];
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
  for (const PictureEntry& picture : pictureTable) {
    Image image(picture.width, picture.height);
    picture.paint(image);
    const std::string path = (outDir / (std::to_string(picture.id) + ".bmp")).string();
    if (!WriteFileBytes(path, EncodeBmp(image, picture.bitsPerPixel))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
