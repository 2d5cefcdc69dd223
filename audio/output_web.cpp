// output_web.cpp -- the audio library's output in a web page: the Web Audio context the
// page made (and resumed) on the accepting click of the launch dialog, and a node that
// pulls the mix: an AudioWorklet, or a script processor where the browser has no
// worklet. Both ask the program's thread for chunks ahead of the speaker: a worklet
// runs on the audio thread, which cannot reach the program's memory, so the page keeps
// a queue of mixed chunks there (index.html, kvPage.audio).
//
// The output clock is the performance counter (performance.now()). Each chunk is
// stamped with the moment its first frame reaches the ear: its place in the context's
// time, plus the context's base and output latencies, turned into performance.now()
// time. The position of what is heard then follows from the mixer's stamps.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/stream.h"

namespace audio::detail {
void RefillDecoders();
}  // namespace audio::detail

// clang-format off
EM_JS(int, KvAudioOpen, (), { return kvPage.audio.open(); });
EM_JS(int, KvAudioRate, (), { return kvPage.audio.rate(); });
EM_JS(const char*, KvAudioError, (), { return stringToNewUTF8(kvPage.audio.error()); });
EM_ASYNC_JS(int, KvAudioStart, (), { return await kvPage.audio.start() ? 1 : 0; });
EM_JS(void, KvAudioStop, (), { kvPage.audio.stop(); });
EM_JS(double, KvAudioNow, (), { return performance.now(); });
// clang-format on

namespace audio::detail {
namespace {

// The largest chunk the page asks for at once (a script processor's buffer).
constexpr int kMaxChunkFrames = 8192;

bool open = false;
bool paused = true;
int deviceRate = 0;
uint64_t pausedAt = 0;
std::array<float, kMaxChunkFrames * kOutputChannels> chunk{};
std::array<char, 160> errorText{};

uint64_t Counter(double milliseconds) { return static_cast<uint64_t>(milliseconds * 1e6); }

}  // namespace

bool OutputOpen() { return open; }
int OutputRate() { return deviceRate; }
// Everything runs on the program's thread: the mix cannot run halfway through a change.
void LockOutput() {}
void UnlockOutput() {}
uint64_t OutputClockNow() { return paused ? pausedAt : Counter(KvAudioNow()); }
uint64_t OutputClockFrequency() { return 1'000'000'000; }

}  // namespace audio::detail

// The page's pull: mixes `frames` stereo frames whose first one will be heard at
// `heardAt` (performance.now() milliseconds) and returns where they are.
extern "C" EMSCRIPTEN_KEEPALIVE const float* KvMixChunk(int frames, double heardAt) {
  using namespace audio::detail;
  frames = std::clamp(frames, 0, kMaxChunkFrames);
  std::fill_n(chunk.begin(), frames * kOutputChannels, 0.0f);
  if (!paused) {
    RefillDecoders();
    MixStreams(chunk.data(), frames, Counter(heardAt));
  }
  return chunk.data();
}

namespace audio {

using namespace detail;

bool InitOutput(int frequency) {
  if (open) return true;
  if (frequency <= 0) {
    SetLastError("no output rate");
    return false;
  }
  if (!KvAudioOpen()) {
    char* reason = const_cast<char*>(KvAudioError());
    std::snprintf(errorText.data(), errorText.size(), "%s", reason);
    std::free(reason);
    SetLastError(errorText.data());
    return false;
  }
  // The context runs at the rate the browser chose; the mixer resamples to it.
  deviceRate = KvAudioRate();
  open = true;
  paused = true;
  pausedAt = Counter(KvAudioNow());
  return true;
}

bool StartOutput() {
  if (!open) {
    SetLastError("no audio output");
    return false;
  }
  paused = false;
  if (!KvAudioStart()) {
    paused = true;
    char* reason = const_cast<char*>(KvAudioError());
    std::snprintf(errorText.data(), errorText.size(), "%s",
                  *reason != '\0' ? reason : "the browser would not start the audio output");
    std::free(reason);
    SetLastError(errorText.data());
    return false;
  }
  return true;
}

bool StopOutput() {
  if (!open) {
    SetLastError("no audio output");
    return false;
  }
  KvAudioStop();
  if (!paused) pausedAt = Counter(KvAudioNow());
  paused = true;
  return true;
}

void FreeAudio() {
  if (open) {
    KvAudioStop();
    open = false;
    ClearMix();
  }
  FreeAllStreams();
  paused = true;
}

}  // namespace audio
