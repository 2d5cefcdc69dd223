// bitmap_pack.cpp -- a build tool run on the build machine: packs a BMP file for the
// browser's module, lossless, so that the page decodes the very same file at start-up
// (platform/web/loader.js). Each row of pixels is stored as its difference from a
// prediction (the one of five that leaves the smallest differences, as PNG chooses),
// and the whole is deflated with zlib at its best level: the pictures are smooth
// gradients and noise that plain deflate barely shrinks, while their differences do.
//
//   kv2005-bitmap-pack INPUT.bmp OUTPUT
//   kv2005-bitmap-pack --bundle OUTPUT PACKED...
//
// OUTPUT: "KVPB", then five little-endian 32-bit fields (the BMP's size, the offset of
// its pixels, the bytes of one row, the rows, the bytes of one pixel), then one zlib
// stream: the BMP's bytes before its pixels, then each row as its prediction's number
// (0 none, 1 left, 2 above, 3 average, 4 Paeth) followed by the row's differences.
//
// The bundle is the file the page fetches behind the launch dialog: packed pictures
// named <id> and any extension, as "KVPS", their count, a row of (id, size) for each
// (little-endian 32-bit fields), then the packed pictures in the rows' order.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

uint32_t ReadLittle32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

void WriteLittle32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

uint8_t Paeth(int left, int above, int aboveLeft) {
  const int estimate = left + above - aboveLeft;
  const int toLeft = std::abs(estimate - left);
  const int toAbove = std::abs(estimate - above);
  const int toAboveLeft = std::abs(estimate - aboveLeft);
  if (toLeft <= toAbove && toLeft <= toAboveLeft) return uint8_t(left);
  if (toAbove <= toAboveLeft) return uint8_t(above);
  return uint8_t(aboveLeft);
}

// The row's differences under one prediction; the row above is zeros for the first row.
void Predict(int kind, const uint8_t* row, const uint8_t* above, size_t length, size_t pixel,
             uint8_t* out) {
  for (size_t i = 0; i < length; ++i) {
    const int left = i >= pixel ? row[i - pixel] : 0;
    const int up = above[i];
    const int upLeft = i >= pixel ? above[i - pixel] : 0;
    int guess = 0;
    switch (kind) {
      case 1:
        guess = left;
        break;
      case 2:
        guess = up;
        break;
      case 3:
        guess = (left + up) / 2;
        break;
      case 4:
        guess = Paeth(left, up, upLeft);
        break;
      default:
        break;
    }
    out[i] = uint8_t(row[i] - guess);
  }
}

// The sum of the differences read as signed bytes: the smaller, the better deflate does.
uint64_t Cost(const uint8_t* differences, size_t length) {
  uint64_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum += uint64_t(std::abs(int(int8_t(differences[i]))));
  return sum;
}

bool Fail(const std::string& what) {
  std::fprintf(stderr, "kv2005-bitmap-pack: %s\n", what.c_str());
  return false;
}

// Writes the output under a temporary name beside it and renames it into place once it
// is whole: a failed write leaves whatever was there (the last bundle) as it was, and
// no half-written file that would decode to garbage. Only a regular file is replaced.
bool WriteOutput(const std::string& outputPath, const std::vector<uint8_t>& bytes) {
  struct stat info {};
  if (::lstat(outputPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return Fail("cannot write " + outputPath + ": it is not a regular file, and is left alone");
  }
  std::string temporary = outputPath + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return Fail("cannot write " + outputPath + ": " + std::strerror(errno));
  bool written = true;
  for (size_t at = 0; written && at < bytes.size();) {
    const ssize_t done = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (done < 0 && errno == EINTR) continue;
    written = done > 0;
    if (written) at += size_t(done);
  }
  int why = errno;
  if (written && ::fsync(fd) != 0) {
    written = false;
    why = errno;
  }
  if (::close(fd) != 0 && written) {
    written = false;
    why = errno;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (written && ::chmod(temporary.c_str(), 0666 & ~mask) != 0) {
    written = false;
    why = errno;
  }
  if (written && std::rename(temporary.c_str(), outputPath.c_str()) != 0) {
    written = false;
    why = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return Fail("cannot write " + outputPath + ": " + std::strerror(why));
  }
  return true;
}

// A bitmap id as the artwork names its files: decimal digits without a sign, a space or
// a leading zero, from 1 to 65535, so that each id has one spelling and "0169" cannot
// slip in beside "169". 0 when the text is not one.
unsigned ParseId(const std::string& text) {
  if (text.empty() || text.size() > 5 || text[0] == '0') return 0;
  unsigned id = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    id = id * 10 + unsigned(c - '0');
  }
  return id <= 0xffff ? id : 0;
}

bool Pack(const std::string& inputPath, const std::string& outputPath) {
  std::ifstream input(inputPath, std::ios::binary);
  if (!input) return Fail("cannot read " + inputPath);
  const std::vector<uint8_t> bmp{std::istreambuf_iterator<char>(input), {}};
  // Only what the artwork generator writes: uncompressed 16, 24 or 32 bits, bottom-up.
  if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return Fail(inputPath + " is no BMP");
  const uint32_t pixelsAt = ReadLittle32(bmp, 10);
  const auto width = int32_t(ReadLittle32(bmp, 18));
  const auto height = int32_t(ReadLittle32(bmp, 22));
  const uint32_t bits = uint32_t(bmp[28]) | uint32_t(bmp[29]) << 8;
  const uint32_t compression = ReadLittle32(bmp, 30);
  if ((bits != 16 && bits != 24 && bits != 32) || compression != 0 || width <= 0 || height <= 0) {
    return Fail(inputPath + " is not an uncompressed 16, 24 or 32 bit bottom-up BMP");
  }
  const size_t pixel = bits / 8;
  const size_t stride = (size_t(width) * pixel + 3) & ~size_t(3);
  if (pixelsAt > bmp.size() || stride * size_t(height) != bmp.size() - pixelsAt) {
    return Fail(inputPath + ": its size does not match its header");
  }

  std::vector<uint8_t> raw(bmp.begin(), bmp.begin() + pixelsAt);
  raw.reserve(bmp.size() + size_t(height));
  std::vector<uint8_t> zeros(stride, 0);
  std::array<std::vector<uint8_t>, 5> tries;
  for (auto& t : tries) t.resize(stride);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = bmp.data() + pixelsAt + size_t(y) * stride;
    const uint8_t* above = y == 0 ? zeros.data() : row - stride;
    int best = 0;
    uint64_t bestCost = UINT64_MAX;
    for (int kind = 0; kind < 5; ++kind) {
      Predict(kind, row, above, stride, pixel, tries[size_t(kind)].data());
      const uint64_t cost = Cost(tries[size_t(kind)].data(), stride);
      if (cost < bestCost) {
        bestCost = cost;
        best = kind;
      }
    }
    raw.push_back(uint8_t(best));
    raw.insert(raw.end(), tries[size_t(best)].begin(), tries[size_t(best)].end());
  }

  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) !=
      Z_OK) {
    return Fail("zlib could not deflate " + inputPath);
  }
  packed.resize(packedSize);

  std::vector<uint8_t> out = {'K', 'V', 'P', 'B'};
  WriteLittle32(out, uint32_t(bmp.size()));
  WriteLittle32(out, pixelsAt);
  WriteLittle32(out, uint32_t(stride));
  WriteLittle32(out, uint32_t(height));
  WriteLittle32(out, uint32_t(pixel));
  out.insert(out.end(), packed.begin(), packed.end());
  return WriteOutput(outputPath, out);
}

bool Bundle(const std::string& outputPath, const std::vector<std::string>& packedPaths) {
  std::vector<uint8_t> rows;
  std::vector<uint8_t> pictures;
  std::map<unsigned, std::string> given;  // id, the file that gave it
  for (const std::string& path : packedPaths) {
    const std::string stem = std::filesystem::path(path).stem().string();
    const unsigned id = ParseId(stem);
    if (id == 0) return Fail(path + " is not named by a bitmap id");
    // Two files of one id: the page would take one picture for the other.
    if (const auto [earlier, added] = given.emplace(id, path); !added) {
      return Fail("picture " + std::to_string(id) + " is given twice: " + earlier->second +
                  " and " + path);
    }
    std::ifstream input(path, std::ios::binary);
    if (!input) return Fail("picture " + std::to_string(id) + " is missing: cannot read " + path);
    const std::vector<uint8_t> packed{std::istreambuf_iterator<char>(input), {}};
    if (packed.size() < 24 || packed[0] != 'K' || packed[1] != 'V' || packed[2] != 'P' ||
        packed[3] != 'B') {
      return Fail(path + " is no packed picture");
    }
    WriteLittle32(rows, uint32_t(id));
    WriteLittle32(rows, uint32_t(packed.size()));
    pictures.insert(pictures.end(), packed.begin(), packed.end());
  }
  std::vector<uint8_t> out = {'K', 'V', 'P', 'S'};
  WriteLittle32(out, uint32_t(packedPaths.size()));
  out.insert(out.end(), rows.begin(), rows.end());
  out.insert(out.end(), pictures.begin(), pictures.end());
  return WriteOutput(outputPath, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--bundle") {
    return Bundle(argv[2], std::vector<std::string>(argv + 3, argv + argc)) ? 0 : 1;
  }
  if (argc != 3 || argv[1][0] == '-') {
    std::fprintf(stderr,
                 "usage: kv2005-bitmap-pack INPUT.bmp OUTPUT\n"
                 "       kv2005-bitmap-pack --bundle OUTPUT PACKED...\n");
    return 2;
  }
  return Pack(argv[1], argv[2]) ? 0 : 1;
}
