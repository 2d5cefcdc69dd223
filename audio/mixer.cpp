// mixer.cpp -- the audio library's mix, the same on every OS: the streams being played,
// the device callback's work of adding them to a chunk (resampling tracks at other
// rates to the device's rate), and the playback position of what is being heard.
//
// Threads: MixStreams runs on the device's thread under the output lock; the program
// thread takes that lock only for the few instructions that add a stream to the mix or
// take it out. The callback allocates nothing and reports its progress through a
// sequence lock the reader retries, so it never waits for the reader.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "audio/stream.h"

namespace audio::detail {
namespace {

// The streams being played; changed by the program thread only under the output lock.
std::array<Stream*, kMaxStreams> mix{};

// A sequence lock without fences: the data are stored with release and loaded with
// acquire, so a reader that sees any new value also sees the odd sequence number
// stored before it, and retries.
void Publish(PlaySnapshot& snapshot, int64_t start, int64_t end, uint64_t counter) {
  const uint64_t sequence = snapshot.sequence.load(std::memory_order_relaxed);
  snapshot.sequence.store(sequence + 1, std::memory_order_relaxed);
  snapshot.chunkStart.store(start, std::memory_order_release);
  snapshot.chunkEnd.store(end, std::memory_order_release);
  snapshot.counter.store(counter, std::memory_order_release);
  snapshot.sequence.store(sequence + 2, std::memory_order_release);
}

struct SnapshotValues {
  int64_t start, end;
  uint64_t counter;
};

SnapshotValues Read(const PlaySnapshot& snapshot) {
  for (;;) {
    const uint64_t before = snapshot.sequence.load(std::memory_order_acquire);
    if (before & 1) continue;  // the callback is halfway through a few stores
    const SnapshotValues values{snapshot.chunkStart.load(std::memory_order_acquire),
                                snapshot.chunkEnd.load(std::memory_order_acquire),
                                snapshot.counter.load(std::memory_order_acquire)};
    if (snapshot.sequence.load(std::memory_order_relaxed) == before) return values;
  }
}

// Adds one device chunk of the stream to out. The play head only moves over samples
// the decoder has delivered: if it falls behind, the track waits rather than skips.
void MixStream(Stream& stream, float* out, int frames, uint64_t now) {
  int64_t head = stream.playHead.load(std::memory_order_relaxed);
  uint32_t fraction = stream.playFraction;
  const int64_t start = head;
  const int64_t available = stream.decodedEnd.load(std::memory_order_acquire);
  const bool ended = stream.ended.load(std::memory_order_acquire);
  const int64_t total = ended ? stream.endLength.load(std::memory_order_relaxed) : INT64_MAX;
  const uint64_t step = stream.step;
  constexpr float kFractionScale = 1.0f / 4294967296.0f;

  for (int frame = 0; frame < frames; ++frame) {
    if (head >= total) break;
    const bool nextInTrack = head + 1 < total;
    if (head + (nextInTrack ? 1 : 0) >= available) break;
    float value = stream.Sample(head);
    if (fraction != 0) {
      const float next = nextInTrack ? stream.Sample(head + 1) : 0.0f;
      value += (next - value) * (static_cast<float>(fraction) * kFractionScale);
    }
    out[frame * kOutputChannels] += value;
    out[frame * kOutputChannels + 1] += value;
    const uint64_t advanced = uint64_t{fraction} + step;
    head += static_cast<int64_t>(advanced >> 32);
    fraction = static_cast<uint32_t>(advanced);
  }
  if (head >= total) {
    head = total;
    fraction = 0;
  }
  stream.playFraction = fraction;
  stream.playHead.store(head, std::memory_order_release);
  // A chunk past the track's end keeps the last one's stamp: one stamped ahead of the
  // speaker (the browser's) would otherwise hold what is heard short of the end by the
  // output's lead, for good.
  if (start >= total && start > 0) return;
  Publish(stream.snapshot, start, head, now);
}

}  // namespace

void MixStreams(float* out, int frames, uint64_t heardAt) {
  for (Stream* stream : mix) {
    if (stream != nullptr) MixStream(*stream, out, frames, heardAt);
  }
}

void DetachFromOutput(Stream& stream) {
  if (!OutputOpen()) return;
  LockOutput();
  for (Stream*& playing : mix) {
    if (playing == &stream) playing = nullptr;
  }
  UnlockOutput();
}

void ClearMix() { mix = {}; }

// The device's callback hands over a chunk together with the output clock at which it
// starts to be heard, and all of it is still queued until the next callback: what is
// heard is the chunk's start, moved at the track's rate by the time since that moment
// (back into the chunks before it while that moment is still ahead), and never past
// the chunk's end.
int64_t HeardPosition(Stream& stream) {
  const SnapshotValues snapshot = Read(stream.snapshot);
  int64_t heard = snapshot.start;
  if (snapshot.counter != 0) {
    // An output that mixes ahead of the speaker (the browser's) stamps a chunk with the
    // moment its start will be heard, which can still lie ahead: the position is then
    // before the chunk's start, by the time still to go.
    const double elapsed =
        (static_cast<double>(OutputClockNow()) - static_cast<double>(snapshot.counter)) /
        static_cast<double>(OutputClockFrequency());
    heard += static_cast<int64_t>(std::floor(elapsed * stream.rate));
    heard = std::clamp<int64_t>(heard, 0, snapshot.end);
  }
  stream.lastPosition = std::max(stream.lastPosition, heard);
  return stream.lastPosition;
}

}  // namespace audio::detail

namespace audio {

using namespace detail;

bool PlayStream(uint32_t handle) {
  Stream* stream = Find(handle);
  if (stream == nullptr) return false;
  if (stream->decodeOnly || !OutputOpen()) {
    SetLastError("not a playback stream");
    return false;
  }
  DetachFromOutput(*stream);
  if (stream->played) {
    // Played before: back to the first sample with a fresh ring.
    StopDecoder(*stream);
    if (ov_pcm_seek(&stream->file, 0) != 0) {
      SetLastError("cannot return to the start of the track");
      return false;
    }
    stream->decodedEnd.store(0);
    stream->silenceOwed = 0;
    stream->playHead.store(0);
    DecodeMore(*stream, 8192);
    StartDecoder(*stream);
  }
  stream->playHead.store(0);
  stream->playFraction = 0;
  Publish(stream->snapshot, 0, 0, 0);
  stream->lastPosition = 0;
  stream->played = true;

  LockOutput();
  const auto freeSlot = std::find(mix.begin(), mix.end(), nullptr);
  if (freeSlot != mix.end()) *freeSlot = stream;
  UnlockOutput();
  return true;
}

}  // namespace audio
