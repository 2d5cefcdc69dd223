// bmp_builder.h -- BMP files made in the tests, and a buffer that ends at an
// unreadable page so that any read past a file's last byte stops the test.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

struct Rgb {
  uint8_t r, g, b;
};

struct BmpFields {
  int32_t width = 0;
  int32_t height = 0;  // negative: top-down
  uint16_t planes = 1;
  uint16_t bitsPerPixel = 24;
  uint32_t compression = 0;
  uint32_t imageBytes = 0;
  uint32_t infoHeaderBytes = 40;
};

inline void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A BMP file with the given header fields and rows of 24-bit pixels stored
// bottom-up, padded to 4 bytes; `pixel(x, y)` gives the colour with y = 0 the top row.
inline std::vector<uint8_t> MakeBmp(const BmpFields& f,
                                    const std::function<Rgb(int x, int y)>& pixel) {
  const int32_t rows = f.height < 0 ? -f.height : f.height;
  const size_t rowBytes = (static_cast<size_t>(f.width) * 3 + 3) / 4 * 4;
  const size_t offset = 14 + f.infoHeaderBytes;
  std::vector<uint8_t> out(offset + rowBytes * static_cast<size_t>(rows), 0);
  out[0] = 'B';
  out[1] = 'M';
  PutU32(out, 2, static_cast<uint32_t>(out.size()));
  PutU32(out, 10, static_cast<uint32_t>(offset));
  PutU32(out, 14, f.infoHeaderBytes);
  PutU32(out, 18, static_cast<uint32_t>(f.width));
  PutU32(out, 22, static_cast<uint32_t>(f.height));
  PutU16(out, 26, f.planes);
  PutU16(out, 28, f.bitsPerPixel);
  PutU32(out, 30, f.compression);
  PutU32(out, 34, f.imageBytes);
  for (int32_t stored = 0; stored < rows; ++stored) {
    const int32_t y = f.height < 0 ? stored : rows - 1 - stored;
    for (int32_t x = 0; x < f.width; ++x) {
      const Rgb c = pixel(x, y);
      uint8_t* p =
          &out[offset + static_cast<size_t>(stored) * rowBytes + static_cast<size_t>(x) * 3];
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
  return out;
}

inline std::vector<uint8_t> MakeBmp(int32_t width, int32_t height,
                                    const std::function<Rgb(int x, int y)>& pixel) {
  BmpFields f;
  f.width = width;
  f.height = height;
  return MakeBmp(f, pixel);
}

// Holds a copy of some bytes placed so that the byte after the last one lies on a
// page that cannot be read.
class GuardedBytes {
 public:
  explicit GuardedBytes(std::span<const uint8_t> bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t dataPages = (bytes.size() + page - 1) / page;
    length_ = (dataPages + 1) * page;
    base_ = static_cast<uint8_t*>(
        mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + dataPages * page, page, PROT_NONE);
    data_ = base_ + dataPages * page - bytes.size();
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  ~GuardedBytes() { munmap(base_, length_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  std::span<const uint8_t> Span() const { return {data_, size_}; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t length_ = 0;
  size_t size_ = 0;
};
