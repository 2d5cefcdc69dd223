// output_sdl.cpp -- the audio library's output device on an SDL2 audio device: opened
// paused at the rate asked for, stereo floats; its callback hands each chunk to the
// mix. The output clock is SDL's performance counter.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "audio/stream.h"

namespace audio::detail {
namespace {

constexpr int kDeviceFrames = 1024;

SDL_AudioDeviceID device = 0;
int deviceRate = 0;
bool paused = true;
uint64_t pausedAt = 0;  // performance counter when the device was paused
std::array<char, 160> errorText{};

void FillDevice(void*, Uint8* bytes, int length) {
  auto* out = reinterpret_cast<float*>(bytes);
  const int frames = length / static_cast<int>(sizeof(float) * kOutputChannels);
  std::fill_n(out, frames * kOutputChannels, 0.0f);
  MixStreams(out, frames, SDL_GetPerformanceCounter());
}

void SetSdlError(const char* what) {
  std::snprintf(errorText.data(), errorText.size(), "%s: %s", what, SDL_GetError());
  SetLastError(errorText.data());
}

}  // namespace

bool OutputOpen() { return device != 0; }
int OutputRate() { return deviceRate; }
void LockOutput() { SDL_LockAudioDevice(device); }
void UnlockOutput() { SDL_UnlockAudioDevice(device); }
uint64_t OutputClockNow() { return paused ? pausedAt : SDL_GetPerformanceCounter(); }
uint64_t OutputClockFrequency() { return SDL_GetPerformanceFrequency(); }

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

void FreeAudio() {
  if (device != 0) {
    SDL_CloseAudioDevice(device);  // waits for the callback to return for good
    device = 0;
    ClearMix();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  FreeAllStreams();
  paused = true;
}

}  // namespace audio
