// decoder_file.cpp -- the music file as the decoder sees it: the file as the OS file
// calls open it, but ending just after the last Ogg page of the track.
//
// libvorbisfile finds a track's length by searching backwards from the end of the file
// for the last page of the track, and that search rescans everything between the page
// and the end at each step back: a file followed by a long run of zeros (a
// pre-allocated or partly downloaded file), or by a page of some other stream after
// them, takes minutes to open. Here the end is found first, by walking the pages from
// the start once: the track's pages are those of the streams its first pages begin
// (and of the Vorbis streams chained right after them); damage between them is looked
// past, but no further than kMaxGap beyond the track's last page, so whatever follows
// the track costs a bounded scan. Portable: it stands on the OS file calls only.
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
// Bytes that are not pages of the track (damage, a lost piece) looked past after its
// last page, in search of more of it. A megabyte of damage in the middle of a track is
// crossed; zeros or other data after the track cost at most this much reading. It also
// bounds libvorbisfile's own searches, which rescan a gap at each step back.
constexpr int64_t kMaxGap = int64_t{4} << 20;
// Read at a time while walking the file.
constexpr int64_t kPiece = int64_t{1} << 20;
// A music track is one Vorbis stream, or a few chained. libvorbisfile keeps the
// headers and, once decoded, the codebooks of every link for as long as the file is
// open (tens of kilobytes each), so a file of thousands of short links would grow
// without end.
constexpr int kMaxLinks = 64;
// Resume points kept for the decoder; more damage than this is still decoded, only
// less exactly re-timed.
constexpr size_t kMaxResumePages = 4096;

// A track page the decoder may have to resume at: the first after damage or after a
// jump in the page sequence.
struct ResumePage {
  int64_t begin = 0;
  int64_t end = 0;
};

struct DecoderFile {
  void* file = nullptr;
  int64_t end = 0;                      // bytes the decoder sees
  int64_t position = 0;                 // where the next read starts, within [0, end]
  std::vector<ResumePage> resumePages;  // in file order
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

// The length of the whole Ogg page that starts at bytes[0], or 0 when none does (no
// capture pattern, another version, cut short by the end of the bytes, or, when
// verified, a wrong checksum).
int64_t PageAt(const unsigned char* bytes, int64_t available, bool verify) {
  if (available < kPageHeader || std::memcmp(bytes, "OggS", 4) != 0 || bytes[4] != 0) return 0;
  const int segments = bytes[26];
  if (available < kPageHeader + segments) return 0;
  int64_t length = kPageHeader + segments;
  for (int i = 0; i < segments; ++i) length += bytes[kPageHeader + i];
  if (length > available) return 0;
  if (!verify) return length;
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

// The file read forward in large pieces, with any byte range of up to a page at hand.
class PieceReader {
 public:
  PieceReader(void* file, int64_t size) : file_(file), size_(size) {}
  // The bytes from offset on, at least min(want, what the file holds) of them unless
  // the file cannot be read; available receives how many.
  const unsigned char* At(int64_t offset, int64_t want, int64_t& available) {
    const int64_t end = begin_ + static_cast<int64_t>(bytes_.size());
    if (offset < begin_ || offset + std::min(want, size_ - offset) > end) {
      begin_ = offset;
      bytes_ = ReadAt(file_, offset, std::min(std::max(want, kPiece), size_ - offset));
    }
    available = begin_ + static_cast<int64_t>(bytes_.size()) - offset;
    return bytes_.data() + (offset - begin_);
  }

 private:
  void* file_;
  int64_t size_;
  int64_t begin_ = 0;
  std::vector<unsigned char> bytes_;
};

uint32_t ReadLittleEndian32(const unsigned char* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

// Whether the page's body starts with a Vorbis identification header.
bool BeginsVorbisStream(const unsigned char* page, int64_t length) {
  const int64_t body = kPageHeader + page[26];
  return length - body >= 7 && std::memcmp(page + body, "\x01vorbis", 7) == 0;
}

struct TrackExtent {
  int64_t end = 0;  // after the track's last page; 0 when there is none
  int links = 0;
  std::vector<ResumePage> resumePages;
};

// Walks the pages from the start of the file. The track is the streams whose first
// pages open the file, then each Vorbis stream that begins right where the one before
// it ended (a chained file). Pages of other streams, and a stream that begins after
// damage, are not the track. Reads the track once and at most kMaxGap past it; stops
// early when the file has more than kMaxLinks links.
TrackExtent FindTrack(void* file, int64_t size) {
  TrackExtent track;
  PieceReader reader(file, size);
  std::vector<uint32_t> serials;  // the streams of the current link
  bool linkHead = true;           // only first pages seen so far in this link
  bool contiguous = true;         // position is where the last page ended
  uint32_t lastSerial = 0;
  uint32_t lastSequence = 0;
  int64_t position = 0;
  while (position < size) {
    int64_t available = 0;
    const unsigned char* bytes = reader.At(position, kMaxPage, available);
    // A page right after the last one is taken on its structure (the decoder checks its
    // checksum); one found by searching must prove itself, as damage can hold "OggS".
    const int64_t length = PageAt(bytes, available, !contiguous);
    if (length == 0) {
      // The first page must open the file; later, damage is looked past, not far.
      if (position == 0 || available <= 0) break;
      const int64_t limit = track.end + kMaxGap;
      const auto* next = static_cast<const unsigned char*>(
          std::memchr(bytes + 1, 'O', static_cast<size_t>(available - 1)));
      position = next != nullptr ? position + (next - bytes) : position + available;
      if (position > limit) break;
      contiguous = false;
      continue;
    }
    const uint32_t serial = ReadLittleEndian32(bytes + 14);
    const uint32_t sequence = ReadLittleEndian32(bytes + 18);
    const bool firstPage = (bytes[5] & 0x02) != 0;
    const bool known = std::find(serials.begin(), serials.end(), serial) != serials.end();
    bool ours = false;
    if (firstPage && contiguous && linkHead) {
      serials.push_back(serial);  // the link's streams start together
      track.links = std::max(track.links, 1);
      ours = true;
    } else if (firstPage && contiguous && BeginsVorbisStream(bytes, length)) {
      if (++track.links > kMaxLinks) return track;
      serials.assign(1, serial);
      linkHead = true;
      ours = true;
    } else if (!firstPage && known) {
      linkHead = false;
      ours = true;
    }
    if (ours) {
      const bool resumes = !contiguous || (serial == lastSerial && sequence != lastSequence + 1);
      if (resumes && track.resumePages.size() < kMaxResumePages) {
        track.resumePages.push_back({position, position + length});
      }
      lastSerial = serial;
      lastSequence = sequence;
      track.end = position + length;
    }
    position += length;
    contiguous = true;
  }
  return track;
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
  TrackExtent track = FindTrack(file, size);
  if (track.links > kMaxLinks) {
    static_assert(kMaxLinks == 64, "the message names the limit");
    SetLastError(
        "unsupported file: more than 64 chained streams (a music track is one stream, or a few)");
    CloseMusicFile(file);
    return nullptr;
  }
  if (track.end <= 0 || SeekMusicFile(file, 0, SEEK_SET) != 0) {
    SetLastError("not an Ogg Vorbis file");
    CloseMusicFile(file);
    return nullptr;
  }
  return new DecoderFile{file, track.end, 0, std::move(track.resumePages)};
}

int64_t DecoderFileBytes(void* source) { return static_cast<DecoderFile*>(source)->end; }

int64_t ResumePageBefore(void* source, int64_t pageEnd) {
  const std::vector<ResumePage>& pages = static_cast<DecoderFile*>(source)->resumePages;
  const auto page =
      std::lower_bound(pages.begin(), pages.end(), pageEnd,
                       [](const ResumePage& p, int64_t value) { return p.end < value; });
  return page != pages.end() && page->end == pageEnd ? page->begin : -1;
}

}  // namespace audio::detail
