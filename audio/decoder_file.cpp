// decoder_file.cpp -- the music file as the decoder sees it: the file as the OS file
// calls open it, but ending just after its last Ogg page.
//
// libvorbisfile finds a track's length by searching backwards from the end of the file
// for the last page, and that search rescans everything between the page and the end at
// each step back: a file followed by a long run of zeros (a pre-allocated or partly
// downloaded file) takes minutes to open. Here the end is found first, in time bounded
// by the tail scanned and the Ogg data, never by the rest of the file: the last page is
// looked for in the file's last megabyte and, when none is there, by walking the pages
// from the start until they stop. Portable: it stands on the OS file calls only.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/stream.h"

namespace audio::detail {
namespace {

constexpr int64_t kPageHeader = 27;  // bytes before the segment table
constexpr int64_t kMaxPage = kPageHeader + 255 + 255 * 255;
// The tail scanned for the last page: enough for a page and any tag or stray bytes a
// tool may leave after it.
constexpr int64_t kTailScan = int64_t{1} << 20;

struct DecoderFile {
  void* file = nullptr;
  int64_t end = 0;       // bytes the decoder sees
  int64_t position = 0;  // where the next read starts, within [0, end]
};

// The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, MSB first, no reflection,
// taken over the whole page with its checksum field zeroed.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    table[i] = r;
  }
  return table;
}();

uint32_t AddToCrc(uint32_t crc, const unsigned char* bytes, int64_t count) {
  for (int64_t i = 0; i < count; ++i) crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ bytes[i]) & 0xFF];
  return crc;
}

uint32_t PageCrc(const unsigned char* page, int64_t length) {
  constexpr std::array<unsigned char, 4> kZeroField{};
  uint32_t crc = AddToCrc(0, page, 22);
  crc = AddToCrc(crc, kZeroField.data(), 4);
  return AddToCrc(crc, page + 26, length - 26);
}

// The length of the whole, valid Ogg page that starts at bytes[0], or 0 when none does
// (no capture pattern, another version, cut short by the end of the bytes, or a wrong
// checksum).
int64_t PageAt(const unsigned char* bytes, int64_t available) {
  if (available < kPageHeader || std::memcmp(bytes, "OggS", 4) != 0 || bytes[4] != 0) return 0;
  const int segments = bytes[26];
  if (available < kPageHeader + segments) return 0;
  int64_t length = kPageHeader + segments;
  for (int i = 0; i < segments; ++i) length += bytes[kPageHeader + i];
  if (length > available) return 0;
  const uint32_t stored = uint32_t{bytes[22]} | uint32_t{bytes[23]} << 8 |
                          uint32_t{bytes[24]} << 16 | uint32_t{bytes[25]} << 24;
  return PageCrc(bytes, length) == stored ? length : 0;
}

// Reads bytes [begin, begin + count) of the file; fewer when the file ends sooner.
std::vector<unsigned char> ReadAt(void* file, int64_t begin, int64_t count) {
  std::vector<unsigned char> bytes(static_cast<size_t>(count));
  if (SeekMusicFile(file, begin, SEEK_SET) != 0) return {};
  bytes.resize(ReadMusicFile(bytes.data(), 1, bytes.size(), file));
  return bytes;
}

// The end of the page that ends last within the file's last bytes; -1 when no page is
// found there.
int64_t EndOfLastPageInTail(void* file, int64_t size) {
  // Most files end with their last page: a small window first.
  for (const int64_t window : {2 * kMaxPage, kTailScan}) {
    const int64_t begin = std::max<int64_t>(0, size - window);
    const std::vector<unsigned char> bytes = ReadAt(file, begin, size - begin);
    const auto count = static_cast<int64_t>(bytes.size());
    int64_t best = -1;
    for (int64_t at = count - kPageHeader; at >= 0; --at) {
      // A page that starts this far back cannot end after the one found.
      if (best >= 0 && begin + at + kMaxPage <= best) break;
      if (bytes[static_cast<size_t>(at)] != 'O') continue;
      const int64_t length = PageAt(bytes.data() + at, count - at);
      if (length > 0) best = std::max(best, begin + at + length);
    }
    if (best >= 0 || begin == 0) return best;
  }
  return -1;
}

// The end of the run of whole, valid pages that starts at the beginning of the file.
// Reads the Ogg data once, in large pieces, and stops at the first byte that is not
// a page.
int64_t EndOfPagesFromStart(void* file, int64_t size) {
  constexpr int64_t kPiece = kTailScan;
  std::vector<unsigned char> bytes;
  int64_t bytesStart = 0;  // file offset of bytes[0]
  int64_t position = 0;
  while (position < size) {
    const int64_t wanted = std::min(kMaxPage, size - position);
    if (position + wanted > bytesStart + static_cast<int64_t>(bytes.size())) {
      bytesStart = position;
      bytes = ReadAt(file, position, std::min(kPiece, size - position));
    }
    const int64_t offset = position - bytesStart;
    const int64_t length =
        PageAt(bytes.data() + offset, static_cast<int64_t>(bytes.size()) - offset);
    if (length == 0) break;
    position += length;
  }
  return position;
}

size_t ReadDecoderFile(void* buffer, size_t size, size_t count, void* source) {
  auto& view = *static_cast<DecoderFile*>(source);
  if (size == 0 || count == 0 || view.position >= view.end) return 0;
  const auto left = static_cast<uint64_t>(view.end - view.position);
  const size_t bytes = static_cast<size_t>(std::min<uint64_t>(uint64_t{size} * count, left));
  const size_t got = ReadMusicFile(buffer, 1, bytes, view.file);
  view.position += static_cast<int64_t>(got);
  return got / size;
}

int SeekDecoderFile(void* source, ogg_int64_t offset, int whence) {
  auto& view = *static_cast<DecoderFile*>(source);
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = view.position;
  } else if (whence == SEEK_END) {
    base = view.end;
  } else if (whence != SEEK_SET) {
    return -1;
  }
  // Written so that no offset can overflow: the target must lie within [0, end].
  if (offset < -base || offset > view.end - base) return -1;
  const int64_t target = base + offset;
  if (SeekMusicFile(view.file, target, SEEK_SET) != 0) return -1;
  view.position = target;
  return 0;
}

int CloseDecoderFile(void* source) {
  auto* view = static_cast<DecoderFile*>(source);
  const int result = CloseMusicFile(view->file);
  delete view;
  return result;
}

long TellDecoderFile(void* source) {
  const int64_t position = static_cast<DecoderFile*>(source)->position;
  return position <= LONG_MAX ? static_cast<long>(position) : -1;
}

}  // namespace

const ov_callbacks kDecoderFileCallbacks{ReadDecoderFile, SeekDecoderFile, CloseDecoderFile,
                                         TellDecoderFile};

void* OpenDecoderFile(const char* path) {
  void* file = OpenMusicFile(path);
  if (file == nullptr) return nullptr;
  const int64_t size = MusicFileSize(file);
  if (size <= 0) {
    SetLastError("cannot read the file");
    CloseMusicFile(file);
    return nullptr;
  }
  // Every Ogg file begins with a page; checking for it first turns away other files at
  // once, before any scan.
  std::array<char, 4> magic{};
  if (ReadMusicFile(magic.data(), 1, magic.size(), file) != magic.size() ||
      std::memcmp(magic.data(), "OggS", 4) != 0) {
    SetLastError("not an Ogg Vorbis file");
    CloseMusicFile(file);
    return nullptr;
  }
  int64_t end = EndOfLastPageInTail(file, size);
  if (end < 0) end = EndOfPagesFromStart(file, size);
  if (end <= 0 || SeekMusicFile(file, 0, SEEK_SET) != 0) {
    SetLastError("not an Ogg Vorbis file");
    CloseMusicFile(file);
    return nullptr;
  }
  return new DecoderFile{file, end, 0};
}

int64_t DecoderFileBytes(void* source) { return static_cast<DecoderFile*>(source)->end; }

}  // namespace audio::detail
