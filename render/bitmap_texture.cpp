// bitmap_texture.cpp -- bitmap resources into mipmapped GL textures.
//
// The bitmaps are BMP files among the executable's resources (the platform finds them). Their
// headers are read here the way the platform's bitmap loader reads them, and only
// the layout the upload understands is let through: anything else would make the
// upload read rows that are not there.
#include "render/bitmap_texture.h"

#include <algorithm>
#include <array>
#include <map>

#include "platform/platform.h"
#include "render/mipmap_chain.h"

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint16_t kBitmapSignature = 0x4D42;  // "BM"
constexpr uint32_t kCoreHeaderBytes = 12;      // BITMAPCOREHEADER
constexpr uint32_t kCompressionNone = 0;       // BI_RGB

// BITMAPINFOHEADER and its later versions, which only add fields behind it.
constexpr std::array<uint32_t, 5> kInfoHeaderSizes{40, 52, 56, 108, 124};

uint16_t ReadU16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

int32_t ReadI32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<int32_t>(ReadU32(bytes, at));
}

}  // namespace

std::optional<BitmapPixels> ParseBitmapFile(std::span<const uint8_t> file) {
  if (file.size() < kFileHeaderBytes + 4) return std::nullopt;
  if (ReadU16(file, 0) != kBitmapSignature) return std::nullopt;
  const uint32_t pixelOffset = ReadU32(file, 10);
  const uint32_t headerBytes = ReadU32(file, kFileHeaderBytes);
  if (file.size() - kFileHeaderBytes < headerBytes) return std::nullopt;

  int64_t width = 0;
  int64_t height = 0;
  uint16_t planes = 0;
  uint16_t bitsPerPixel = 0;
  uint32_t compression = kCompressionNone;
  uint32_t imageBytes = 0;
  const size_t h = kFileHeaderBytes;
  if (headerBytes == kCoreHeaderBytes) {
    // The oldest header: unsigned 16-bit sizes, always bottom-up, never compressed.
    width = ReadU16(file, h + 4);
    height = ReadU16(file, h + 6);
    planes = ReadU16(file, h + 8);
    bitsPerPixel = ReadU16(file, h + 10);
  } else if (std::find(kInfoHeaderSizes.begin(), kInfoHeaderSizes.end(), headerBytes) !=
             kInfoHeaderSizes.end()) {
    width = ReadI32(file, h + 4);
    height = ReadI32(file, h + 8);  // negative: stored top-down
    planes = ReadU16(file, h + 12);
    bitsPerPixel = ReadU16(file, h + 14);
    compression = ReadU32(file, h + 16);
    imageBytes = ReadU32(file, h + 20);
  } else {
    return std::nullopt;
  }

  if (width <= 0 || height <= 0) return std::nullopt;
  if (planes != 1 || bitsPerPixel != 24 || compression != kCompressionNone) return std::nullopt;

  const uint64_t rowBytes = BitmapRowBytes(static_cast<uint64_t>(width));
  if (pixelOffset < kFileHeaderBytes + headerBytes || pixelOffset > file.size())
    return std::nullopt;
  const uint64_t available = file.size() - pixelOffset;
  // Divided rather than multiplied, so that absurd sizes cannot wrap around.
  if (static_cast<uint64_t>(height) > available / rowBytes) return std::nullopt;
  const uint64_t rowsBytes = rowBytes * static_cast<uint64_t>(height);
  // A header that sizes its own image smaller than its rows contradicts itself.
  if (imageBytes != 0 && imageBytes < rowsBytes) return std::nullopt;

  return BitmapPixels{static_cast<int32_t>(width), static_cast<int32_t>(height),
                      file.subspan(pixelOffset, static_cast<size_t>(rowsBytes))};
}

namespace {

// Binds the texture with the filters every picture of the show has.
void BindWithFilters(GLuint texture) {
  // The stored rows are padded to 4 bytes; an alignment of 4 reads them unsheared.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
}

}  // namespace

GLuint LoadBitmapTextureFromFile(std::span<const uint8_t> file) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  const std::optional<BitmapPixels> bitmap = ParseBitmapFile(file);
  if (!bitmap) {
    // The name was never bound, so giving it back touches no binding; kept, it
    // would stay reserved for nothing until the context goes.
    glDeleteTextures(1, &texture);
    return 0;
  }

  BindWithFilters(texture);
  // What gluBuild2DMipmaps would make (each side rescaled to the nearest power of
  // two, the whole chain down to 1 x 1), in less start-up time; bench/textures
  // compares the two. Bottom-up rows put the picture's bottom at t = 0.
  BuildMipmapChainBgr(bitmap->width, bitmap->height, bitmap->rows);
  return texture;
}

#if defined(KV2005_GL1)
namespace {

// A browser may take the GL context away and give it back empty: the texture is then
// made again from the same resource, which the platform keeps for the whole run.
void SetBitmapSource(GLuint texture, uint16_t resourceId) {
  gl1::SetTextureSource(texture, [resourceId] {
    const std::optional<BitmapPixels> bitmap =
        ParseBitmapFile(platform::FindBitmapResource(resourceId));
    if (bitmap) BuildMipmapChainBgr(bitmap->width, bitmap->height, bitmap->rows);
  });
}

}  // namespace
#endif

#if defined(__EMSCRIPTEN__)
namespace {
std::map<uint16_t, GLuint> awaitedBitmaps;  // resource id, its texture with no images yet
}  // namespace

bool FillAwaitedBitmapTexture(uint16_t resourceId) {
  const auto found = awaitedBitmaps.find(resourceId);
  if (found == awaitedBitmaps.end() || platform::FindBitmapResource(resourceId).empty()) {
    return false;
  }
  gl1::RefillTexture(found->second);
  awaitedBitmaps.erase(found);
  return true;
}
#endif

GLuint LoadBitmapTexture(uint16_t resourceId) {
#if defined(__EMSCRIPTEN__)
  // The page starts the show before its later pictures have arrived: such a texture is
  // made now with the filters it will have, and its images when the picture comes
  // (FillAwaitedBitmapTexture); the page holds the show until then.
  if (platform::FindBitmapResource(resourceId).empty()) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    BindWithFilters(texture);
    SetBitmapSource(texture, resourceId);
    awaitedBitmaps[resourceId] = texture;
    return texture;
  }
#endif
  const GLuint texture = LoadBitmapTextureFromFile(platform::FindBitmapResource(resourceId));
#if defined(KV2005_GL1)
  if (texture != 0) SetBitmapSource(texture, resourceId);
#endif
  return texture;
}
