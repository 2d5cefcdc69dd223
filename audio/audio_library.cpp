// audio_library.cpp -- the audio library's streams: opening Ogg Vorbis files, decoding
// them to mono into each stream's ring, the decode-only calls, and the spectrum. The
// mix lives in mixer.cpp, the output device and the file opening in one small file
// per OS. Stands on libvorbisfile and KissFFT.
#include <kiss_fftr.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "audio/stream.h"

namespace audio::detail {
namespace {

std::array<std::unique_ptr<Stream>, kMaxStreams> streams;
std::array<uint32_t, kMaxStreams> generations{};
const char* lastError = "";

// A track of no plausible rate would make the resampling step meaningless.
constexpr long kMaxRate = 384000;

// Vorbis blocks are at most 8192 samples long and a packet gives half a block.
constexpr int64_t kMaxSamplesPerByte = 4096;
constexpr int64_t kLongestBlock = 8192;

// ---- Holes ------------------------------------------------------------------

// The samples before this track position that were never decoded are owed as
// silence, written before the next decoded ones. Only forward, and never past what
// a file of this size could hold: a position that goes back is not played twice.
void OweSilenceUntil(Stream& stream, int64_t position, int64_t end) {
  stream.silenceOwed = std::max<int64_t>(0, std::min(position, stream.maxLength) - end);
}

// A hole in the data (damage, lost pages): the decoder goes on from the first page
// after it, where the granule position tells which sample comes next; the hole
// becomes silence of its length, so what follows keeps its time.
void ResumeAfterHole(Stream& stream, int64_t end) {
  const ogg_int64_t pageEnd = ov_raw_tell(&stream.file);
  const int64_t pageBegin = ResumePageBefore(stream.file.datasource, pageEnd);
  if (ov_raw_seek(&stream.file, pageBegin >= 0 ? pageBegin : pageEnd) != 0) return;
  OweSilenceUntil(stream, ov_pcm_tell(&stream.file), end);
}

// ---- Spectrum ---------------------------------------------------------------

struct SpectrumWork {
  kiss_fftr_cfg plan = kiss_fftr_alloc(kFftSize, 0, nullptr, nullptr);
  std::array<float, kFftSize> hann{};
  std::array<float, kFftSize> windowed{};
  std::array<kiss_fft_cpx, kFftSize / 2 + 1> bins{};

  SpectrumWork() {
    // The periodic Hann window: a sine centred on a bin keeps exactly half its
    // amplitude in that bin, which the scale below turns into 0.5 at full scale.
    for (int n = 0; n < kFftSize; ++n) {
      hann[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kFftSize));
    }
  }
  ~SpectrumWork() { kiss_fftr_free(plan); }
  SpectrumWork(const SpectrumWork&) = delete;
  SpectrumWork& operator=(const SpectrumWork&) = delete;
};

// Made on first use, which OpenStream and OpenDecodeStream force, so no frame pays
// for the allocation.
SpectrumWork& Work() {
  static SpectrumWork work;
  return work;
}

// Samples [first, first + 1024) of the stream through the window into the FFT.
// available(i) says whether sample i is in the ring; others count as silence.
template <typename Available>
void Transform(const Stream& stream, int64_t first, Available available, Spectrum& out) {
  SpectrumWork& work = Work();
  for (int n = 0; n < kFftSize; ++n) {
    const int64_t index = first + n;
    const float sample = available(index) ? stream.Sample(index) : 0.0f;
    work.windowed[n] = sample * work.hann[n];
  }
  kiss_fftr(work.plan, work.windowed.data(), work.bins.data());
  constexpr float scale = 2.0f / kFftSize;
  for (int i = 0; i < kSpectrumBins; ++i) {
    const kiss_fft_cpx bin = work.bins[i];
    out[i] = std::sqrt(bin.r * bin.r + bin.i * bin.i) * scale;
  }
}

// ---- Decode-only ------------------------------------------------------------

// Beyond this distance ahead, seeking is cheaper than decoding the gap.
constexpr int64_t kSeekDistance = kRing / 2;

// Makes samples [begin, end) of a decode-only stream available in its ring, as far
// as the file holds them. Jumps back, and far ahead in a track whose end is known,
// seek; otherwise the decoder reads on, so the end is always where decoding finds it,
// even in a file that declares less than it holds or more.
void EnsureDecoded(Stream& stream, int64_t begin, int64_t end) {
  begin = std::max<int64_t>(begin, 0);
  if (end <= begin) return;
  const bool ended = stream.ended.load();
  if (ended && begin >= stream.endLength.load()) return;
  const int64_t decodedEnd = stream.decodedEnd.load();
  if (begin < stream.decodedBegin || (ended && begin > decodedEnd + kSeekDistance)) {
    if (ov_pcm_seek(&stream.file, begin) == 0) {
      stream.decodedBegin = begin;
      stream.decodedEnd.store(begin);
      // A position inside a hole lands on the first sample after it.
      OweSilenceUntil(stream, ov_pcm_tell(&stream.file), begin);
    } else if (begin < stream.decodedBegin) {
      // The file cannot seek there (its pages say otherwise): decode from the start.
      ov_raw_seek(&stream.file, 0);
      stream.decodedBegin = 0;
      stream.decodedEnd.store(0);
      stream.silenceOwed = 0;
    }
  }
  while (stream.decodedEnd.load() < end) {
    const bool more = DecodeMore(stream, end - stream.decodedEnd.load());
    stream.decodedBegin = std::max(stream.decodedBegin, stream.decodedEnd.load() - kRing);
    if (!more) break;
  }
}

bool DecodedInRing(const Stream& stream, int64_t index) {
  return index >= stream.decodedBegin && index < stream.decodedEnd.load();
}

uint32_t OpenAny(const char* path, bool decodeOnly) {
  if (path == nullptr) {
    SetLastError("no file name");
    return 0;
  }
  auto stream = OpenVorbis(path);
  if (!stream) return 0;
  stream->decodeOnly = decodeOnly;
  PrepareSpectrum();
  return Register(std::move(stream));
}

}  // namespace

void SetLastError(const char* text) { lastError = text; }

Stream::~Stream() {
  StopDecoder(*this);
  if (fileOpen) ov_clear(&file);
}

std::unique_ptr<Stream> OpenVorbis(const char* path) {
  void* file = OpenDecoderFile(path);
  if (file == nullptr) return nullptr;
  const int64_t bytes = DecoderFileBytes(file);

  auto stream = std::make_unique<Stream>();
  if (ov_open_callbacks(file, &stream->file, nullptr, 0, kDecoderFileCallbacks) != 0) {
    SetLastError("not an Ogg Vorbis file, or cut inside its headers");
    kDecoderFileCallbacks.close_func(file);  // the decoder leaves the file to us when it fails
    return nullptr;
  }
  stream->fileOpen = true;

  const vorbis_info* info = ov_info(&stream->file, 0);
  const ogg_int64_t length = ov_pcm_total(&stream->file, -1);
  if (info == nullptr || info->channels < 1 || info->rate < 1 || info->rate > kMaxRate) {
    SetLastError("unsupported Vorbis stream");
    return nullptr;
  }
  // A chained file's links are decoded one after the other into one ring at one rate;
  // a link at another rate would play at the wrong speed, so such a file is refused.
  for (long link = 1; link < ov_streams(&stream->file); ++link) {
    const vorbis_info* linkInfo = ov_info(&stream->file, static_cast<int>(link));
    if (linkInfo == nullptr || linkInfo->rate != info->rate) {
      SetLastError("unsupported file: its chained streams differ in sample rate");
      return nullptr;
    }
  }
  if (ov_seekable(&stream->file) == 0 || length <= 0) {
    SetLastError("no audio in the file");
    return nullptr;
  }
  stream->rate = static_cast<int>(info->rate);
  // The length comes from the last page's granule position, which nothing checks. A
  // Vorbis packet takes at least one byte and gives at most half its largest block, so
  // no file holds more samples than this; the cap keeps a forged length from
  // overflowing the byte positions derived from it. The decoder's end is the truth.
  stream->maxLength = bytes * kMaxSamplesPerByte;
  stream->declaredLength = std::min<int64_t>(length, stream->maxLength);
  stream->ring = std::make_unique<std::atomic<float>[]>(kRing);
  return stream;
}

bool DecodeMore(Stream& stream, int64_t maxSamples) {
  int64_t end = stream.decodedEnd.load(std::memory_order_relaxed);
  int64_t done = 0;
  int holes = 0;
  while (done < maxSamples) {
    if (stream.silenceOwed > 0) {
      const int64_t count = std::min(stream.silenceOwed, maxSamples - done);
      for (int64_t i = 0; i < count; ++i) {
        stream.ring[(end + i) & kRingMask].store(0.0f, std::memory_order_relaxed);
      }
      stream.silenceOwed -= count;
      end += count;
      done += count;
      stream.decodedEnd.store(end, std::memory_order_release);
      continue;
    }
    float** pcm = nullptr;
    int link = 0;
    const int want = static_cast<int>(std::min<int64_t>(maxSamples - done, 4096));
    const long count = ov_read_float(&stream.file, &pcm, want, &link);
    if (count == OV_HOLE && ++holes < 64) {
      ResumeAfterHole(stream, end);
      continue;
    }
    if (count <= 0) {
      stream.endLength.store(end, std::memory_order_release);
      stream.ended.store(true, std::memory_order_release);
      return false;
    }
    const vorbis_info* info = ov_info(&stream.file, link);
    const int channels = info != nullptr ? info->channels : 1;
    const float scale = 1.0f / static_cast<float>(channels);
    for (long i = 0; i < count; ++i) {
      float sum = 0.0f;
      for (int c = 0; c < channels; ++c) sum += pcm[c][i];
      stream.ring[(end + i) & kRingMask].store(sum * scale, std::memory_order_relaxed);
    }
    end += count;
    done += count;
    stream.decodedEnd.store(end, std::memory_order_release);
  }
  return true;
}

void PrepareSpectrum() { Work(); }

Stream* Find(uint32_t handle) {
  if (handle == 0) return nullptr;
  const uint32_t slot = (handle - 1) % kMaxStreams;
  const uint32_t generation = (handle - 1) / kMaxStreams;
  if (!streams[slot] || generations[slot] != generation) {
    SetLastError("unknown stream");
    return nullptr;
  }
  return streams[slot].get();
}

uint32_t Register(std::unique_ptr<Stream> stream) {
  for (uint32_t slot = 0; slot < kMaxStreams; ++slot) {
    if (streams[slot]) continue;
    // Generations keep a freed handle from reaching the next stream in its slot.
    generations[slot] = (generations[slot] + 1) & 0x0FFFFFFF;
    streams[slot] = std::move(stream);
    return generations[slot] * kMaxStreams + slot + 1;
  }
  SetLastError("too many streams");
  return 0;
}

void FreeAllStreams() {
  for (auto& stream : streams) {
    if (!stream) continue;
    DetachFromOutput(*stream);
    stream.reset();
  }
}

}  // namespace audio::detail

namespace audio {

using namespace detail;

uint32_t OpenStream(const char* path) {
  if (!OutputOpen()) {
    SetLastError("no audio output");
    return 0;
  }
  const uint32_t handle = OpenAny(path, false);
  Stream* stream = Find(handle);
  if (stream == nullptr) return 0;
  stream->step = (static_cast<uint64_t>(stream->rate) << 32) / static_cast<uint64_t>(OutputRate());
  // The first samples are there before the stream is played, so it starts at once.
  DecodeMore(*stream, 8192);
  StartDecoder(*stream);
  return handle;
}

uint32_t OpenDecodeStream(const char* path) { return OpenAny(path, true); }

int64_t StreamPositionSamples(uint32_t handle) {
  Stream* stream = Find(handle);
  if (stream == nullptr) return -1;
  return stream->decodeOnly ? stream->position : HeardPosition(*stream);
}

double StreamPositionSeconds(uint32_t handle) {
  const int64_t samples = StreamPositionSamples(handle);
  if (samples < 0) return -1.0;
  return static_cast<double>(samples) / Find(handle)->rate;
}

bool GetSpectrum(uint32_t handle, Spectrum& magnitudes) {
  Stream* stream = Find(handle);
  if (stream == nullptr) return false;
  // The window is centred on the position: its weight lies on what is heard now, not
  // 512 samples (11.6 ms at 44100 Hz) before it, so a beat reads as it is heard.
  if (stream->decodeOnly) {
    const int64_t first = stream->position - kFftSize / 2;
    EnsureDecoded(*stream, first, first + kFftSize);
    Transform(
        *stream, first, [&](int64_t i) { return DecodedInRing(*stream, i); }, magnitudes);
  } else {
    // Both halves are in the ring: the decoder keeps kHistory samples behind the play
    // head, far more than the device's buffer and half a window, and runs seconds ahead
    // of it; a sample not decoded yet, only possible in the first moments, reads as
    // silence.
    const int64_t heard = HeardPosition(*stream);
    const int64_t decoded = stream->decodedEnd.load(std::memory_order_acquire);
    Transform(
        *stream, heard - kFftSize / 2, [&](int64_t i) { return i >= 0 && i < decoded; },
        magnitudes);
  }
  return true;
}

int StreamSampleRate(uint32_t handle) {
  const Stream* stream = Find(handle);
  return stream != nullptr ? stream->rate : 0;
}

int64_t StreamLengthSamples(uint32_t handle) {
  const Stream* stream = Find(handle);
  return stream != nullptr ? stream->Length() : -1;
}

double StreamLengthSeconds(uint32_t handle) {
  const Stream* stream = Find(handle);
  if (stream == nullptr) return -1.0;
  return static_cast<double>(stream->Length()) / stream->rate;
}

void FreeStream(uint32_t handle) {
  Stream* stream = Find(handle);
  if (stream == nullptr) return;
  DetachFromOutput(*stream);
  streams[(handle - 1) % kMaxStreams].reset();
}

bool SetStreamSeconds(uint32_t handle, double seconds) {
  Stream* stream = Find(handle);
  if (stream == nullptr || !stream->decodeOnly) return false;
  const double sample = std::isfinite(seconds) ? std::round(seconds * stream->rate) : 0.0;
  const auto target =
      static_cast<int64_t>(std::clamp(sample, 0.0, static_cast<double>(stream->maxLength)));
  // Whether the track reaches this far is known once it is decoded this far.
  if (!stream->ended.load() && target > stream->decodedEnd.load()) {
    EnsureDecoded(*stream, target - 1, target);
  }
  stream->position = std::min(target, stream->Length());
  return true;
}

bool StreamEndedEarly(uint32_t handle) {
  const Stream* stream = Find(handle);
  return stream != nullptr && stream->ended.load(std::memory_order_acquire) &&
         stream->endLength.load(std::memory_order_acquire) + kLongestBlock < stream->declaredLength;
}

int64_t ReadDecodedSamples(uint32_t handle, int64_t first, float* out, int64_t count) {
  Stream* stream = Find(handle);
  if (stream == nullptr || !stream->decodeOnly || out == nullptr || count <= 0) return 0;
  constexpr int64_t kChunk = kRing / 4;
  for (int64_t done = 0; done < count; done += kChunk) {
    const int64_t begin = first + done;
    const int64_t end = begin + std::min(kChunk, count - done);
    EnsureDecoded(*stream, begin, end);
    for (int64_t i = begin; i < end; ++i) {
      out[i - first] = DecodedInRing(*stream, i) ? stream->Sample(i) : 0.0f;
    }
  }
  return count;
}

const char* LastError() { return lastError; }

bool LastErrorIsNoSuchFile() { return std::strcmp(lastError, kNoSuchFile) == 0; }

}  // namespace audio
