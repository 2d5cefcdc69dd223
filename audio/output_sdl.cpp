// output_sdl.cpp -- the audio library's output on an SDL2 audio device: the device
// callback that plays the streams (resampling tracks at other rates to the device's
// rate), and the playback position of what is being heard.
//
// Threads: the callback runs on SDL's audio thread under SDL's device lock; the
// program thread takes that lock only for the few instructions that add a stream to
// the mix or take it out. The callback allocates nothing and reports its progress
// through a sequence lock the reader retries, so it never waits for the reader.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "audio/stream.h"

namespace audio::detail {
namespace {

constexpr int kOutputChannels = 2;  // a mono track is heard on both sides
constexpr int kDeviceFrames = 1024;

SDL_AudioDeviceID device = 0;
int deviceRate = 0;
bool paused = true;
uint64_t pausedAt = 0;  // performance counter when the device was paused
// The streams being played; changed by the program thread only under the device lock.
std::array<Stream*, kMaxStreams> mix{};
std::array<char, 160> errorText{};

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
  Publish(stream.snapshot, start, head, now);
}

void FillDevice(void*, Uint8* bytes, int length) {
  auto* out = reinterpret_cast<float*>(bytes);
  const int frames = length / static_cast<int>(sizeof(float) * kOutputChannels);
  std::fill_n(out, frames * kOutputChannels, 0.0f);
  const uint64_t now = SDL_GetPerformanceCounter();
  for (Stream* stream : mix) {
    if (stream != nullptr) MixStream(*stream, out, frames, now);
  }
}

void SetSdlError(const char* what) {
  std::snprintf(errorText.data(), errorText.size(), "%s: %s", what, SDL_GetError());
  SetLastError(errorText.data());
}

}  // namespace

bool OutputOpen() { return device != 0; }
int OutputRate() { return deviceRate; }

void DetachFromOutput(Stream& stream) {
  if (device == 0) return;
  SDL_LockAudioDevice(device);
  for (Stream*& playing : mix) {
    if (playing == &stream) playing = nullptr;
  }
  SDL_UnlockAudioDevice(device);
}

// The device's callback hands over a chunk and, until the next callback, all of it is
// still queued: what is heard is the chunk's start, advancing at the track's rate by
// the performance counter until it reaches the chunk's end.
int64_t HeardPosition(Stream& stream) {
  const SnapshotValues snapshot = Read(stream.snapshot);
  int64_t heard = snapshot.start;
  if (snapshot.counter != 0) {
    const uint64_t now = paused ? pausedAt : SDL_GetPerformanceCounter();
    if (now > snapshot.counter) {
      const double elapsed = static_cast<double>(now - snapshot.counter) /
                             static_cast<double>(SDL_GetPerformanceFrequency());
      heard += static_cast<int64_t>(elapsed * stream.rate);
    }
    heard = std::min(heard, snapshot.end);
  }
  stream.lastPosition = std::max(stream.lastPosition, heard);
  return stream.lastPosition;
}

}  // namespace audio::detail

namespace audio {

using namespace detail;

bool InitOutput(int frequency) {
  if (device != 0) return true;
  if (frequency <= 0) {
    SetLastError("no output rate");
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SetSdlError("no audio output");
    return false;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = frequency;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = kOutputChannels;
  wanted.samples = kDeviceFrames;
  wanted.callback = FillDevice;
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts to whatever the hardware takes, so the callback
  // always fills stereo floats at the rate asked for.
  device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0) {
    SetSdlError("no audio output device");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  deviceRate = obtained.freq;
  paused = true;
  pausedAt = SDL_GetPerformanceCounter();
  return true;
}

bool StartOutput() {
  if (device == 0) {
    SetLastError("no audio output");
    return false;
  }
  SDL_PauseAudioDevice(device, 0);
  paused = false;
  return true;
}

bool StopOutput() {
  if (device == 0) {
    SetLastError("no audio output");
    return false;
  }
  SDL_PauseAudioDevice(device, 1);
  if (!paused) pausedAt = SDL_GetPerformanceCounter();
  paused = true;
  return true;
}

bool PlayStream(uint32_t handle) {
  Stream* stream = Find(handle);
  if (stream == nullptr) return false;
  if (stream->decodeOnly || device == 0) {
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
    stream->playHead.store(0);
    DecodeMore(*stream, 8192);
    stream->decoder = std::thread(RunDecoder, std::ref(*stream));
  }
  stream->playHead.store(0);
  stream->playFraction = 0;
  Publish(stream->snapshot, 0, 0, 0);
  stream->lastPosition = 0;
  stream->played = true;

  SDL_LockAudioDevice(device);
  const auto freeSlot = std::find(mix.begin(), mix.end(), nullptr);
  if (freeSlot != mix.end()) *freeSlot = stream;
  SDL_UnlockAudioDevice(device);
  return true;
}

void FreeAudio() {
  if (device != 0) {
    SDL_CloseAudioDevice(device);  // waits for the callback to return for good
    device = 0;
    mix = {};
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  FreeAllStreams();
  paused = true;
}

}  // namespace audio
