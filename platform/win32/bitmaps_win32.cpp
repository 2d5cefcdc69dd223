// bitmaps_win32.cpp -- the show's bitmaps as the executable's RT_BITMAP resources,
// found by id with FindResource.
//
// An RT_BITMAP resource is a BMP file without its 14-byte file header; the loader
// reads whole files, so the header is put back in front once per bitmap, at start-up,
// and the file kept for the rest of the run.
#include <algorithm>
#include <map>
#include <vector>

#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;  // BITMAPCOREHEADER: 3-byte colour entries
constexpr uint32_t kBitFields = 3;         // BI_BITFIELDS: three colour masks follow

uint32_t ReadU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void WriteU32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Where the pixels start in the resource: behind the header, the colour masks and
// the colour table. Zero when the header does not fit in the resource.
size_t PixelOffset(const uint8_t* dib, size_t size) {
  if (size < 4) return 0;
  const uint32_t headerBytes = ReadU32(dib);
  if (headerBytes < kCoreHeaderBytes || headerBytes > size) return 0;
  if (headerBytes == kCoreHeaderBytes) {
    const unsigned bits = static_cast<unsigned>(dib[10] | dib[11] << 8);
    return headerBytes + (bits <= 8 ? (size_t{1} << bits) * 3 : 0);
  }
  if (headerBytes < 36) return 0;
  const unsigned bits = static_cast<unsigned>(dib[14] | dib[15] << 8);
  const uint32_t compression = ReadU32(dib + 16);
  const uint32_t coloursUsed = ReadU32(dib + 32);
  size_t offset = headerBytes;
  if (compression == kBitFields && headerBytes == 40) offset += 12;
  if (coloursUsed != 0) {
    offset += size_t{coloursUsed} * 4;
  } else if (bits <= 8) {
    offset += (size_t{1} << bits) * 4;
  }
  return offset <= size ? offset : 0;
}

}  // namespace

namespace platform {

std::span<const uint8_t> FindBitmapResource(uint16_t id) {
  static std::map<uint16_t, std::vector<uint8_t>> files;
  if (const auto found = files.find(id); found != files.end()) return found->second;

  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP);
  if (resource == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, resource);
  const auto* dib = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
  const size_t size = SizeofResource(module, resource);
  const size_t pixelOffset = dib ? PixelOffset(dib, size) : 0;
  if (pixelOffset == 0) return {};

  std::vector<uint8_t> file(kFileHeaderBytes + size);
  file[0] = 'B';
  file[1] = 'M';
  WriteU32(&file[2], static_cast<uint32_t>(file.size()));
  WriteU32(&file[10], static_cast<uint32_t>(kFileHeaderBytes + pixelOffset));
  std::copy(dib, dib + size, file.begin() + kFileHeaderBytes);
  return files.emplace(id, std::move(file)).first->second;
}

}  // namespace platform
