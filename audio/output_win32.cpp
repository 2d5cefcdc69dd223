// output_win32.cpp -- the audio library's output device on Windows: the system's
// waveOut device, 16-bit stereo at the rate asked for, fed by a thread of its own from
// the mix. With SDL_AUDIODRIVER=dummy (the setting the Linux build takes from SDL) the
// output is silent and paced by the clock instead, so that tests on machines without a
// sound device (or under Wine, whose waveOut on a null device runs ahead of real
// time) hear the track at its real speed. The output clock is the performance counter.
//
// Threads: the feeder thread mixes under the output lock, which the program thread
// holds only for the few instructions that add a stream to the mix or take it out.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/stream.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// waveOut, which stands on <windows.h>.
#include <mmsystem.h>

namespace audio::detail {
namespace {

// Four buffers of 512 frames: about 46 ms queued at 44100 Hz. A chunk mixed now is
// heard only once the device has played what is queued before it, so the mix is told
// that moment, from the device's own count of the frames it has played.
constexpr int kChunkFrames = 512;
constexpr int kWaveBuffers = 4;

int64_t Counter() {
  LARGE_INTEGER value{};
  QueryPerformanceCounter(&value);
  return value.QuadPart;
}

int64_t CounterFrequency() {
  LARGE_INTEGER value{};
  QueryPerformanceFrequency(&value);
  return value.QuadPart;
}

struct Output {
  bool open = false;
  bool silent = false;  // the clock-paced output without a device
  int rate = 0;
  std::mutex mixLock;

  std::mutex stateLock;  // guards paused and quit for the feeder thread
  std::condition_variable stateChanged;
  bool paused = true;
  bool quit = false;
  // The same state for the mix and the output clock, which do not take stateLock.
  std::atomic<bool> pausedNow{true};
  std::atomic<uint64_t> pausedAt{0};

  std::thread feeder;
  HWAVEOUT wave = nullptr;
  HANDLE bufferDone = nullptr;  // set by waveOut whenever a buffer has been played
  std::array<WAVEHDR, kWaveBuffers> headers{};
  std::array<std::array<int16_t, kChunkFrames * kOutputChannels>, kWaveBuffers> pcm{};
  std::array<float, kChunkFrames * kOutputChannels> mix{};
  int64_t framesWritten = 0;  // feeder thread: frames handed to the device since it opened
};

Output output;

// Mixes the next chunk, which starts to be heard at output clock `heardAt`. False,
// mixing nothing, once the output is paused: after StopOutput no stream moves.
bool MixChunk(int64_t heardAt) {
  std::fill(output.mix.begin(), output.mix.end(), 0.0f);
  std::lock_guard<std::mutex> hold(output.mixLock);
  if (output.pausedNow.load()) return false;
  MixStreams(output.mix.data(), kChunkFrames, static_cast<uint64_t>(heardAt));
  return true;
}

// Waits while the output is paused; false once it is to end.
bool WaitWhilePaused() {
  std::unique_lock<std::mutex> state(output.stateLock);
  output.stateChanged.wait(state, [] { return output.quit || !output.paused; });
  return !output.quit;
}

// The silent output: one chunk per chunk's worth of time, as a device would take them.
void RunSilentOutput() {
  const auto period =
      std::chrono::duration<double>(static_cast<double>(kChunkFrames) / output.rate);
  while (WaitWhilePaused()) {
    auto deadline = std::chrono::steady_clock::now();
    for (;;) {
      {
        std::lock_guard<std::mutex> state(output.stateLock);
        if (output.quit || output.paused) break;
      }
      MixChunk(Counter());
      deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
      // After a long stall (a suspended process) the pace starts again from now
      // instead of catching up in a burst.
      if (std::chrono::steady_clock::now() - deadline > std::chrono::milliseconds(200)) {
        deadline = std::chrono::steady_clock::now();
      }
      std::this_thread::sleep_until(deadline);
    }
  }
}

// When the next chunk will start to be heard: now, plus the frames queued before it
// that the device has not played yet. Without the device's count, every buffer still
// queued is taken as unplayed.
int64_t NextChunkHeardAt() {
  const int64_t now = Counter();
  int64_t played = -1;
  MMTIME time{};
  time.wType = TIME_SAMPLES;
  if (waveOutGetPosition(output.wave, &time, sizeof time) == MMSYSERR_NOERROR &&
      time.wType == TIME_SAMPLES) {
    // The count is 32 bits wide: it wraps after a day at 44100 Hz.
    const auto written = static_cast<uint32_t>(output.framesWritten);
    played = output.framesWritten - static_cast<int64_t>(written - time.u.sample);
  }
  int64_t queued = 0;
  if (played >= 0 && played <= output.framesWritten) {
    queued = output.framesWritten - played;
  } else {
    for (const WAVEHDR& header : output.headers) {
      if ((header.dwFlags & WHDR_DONE) == 0) queued += kChunkFrames;
    }
  }
  return now + queued * CounterFrequency() / output.rate;
}

void FillWaveBuffer(int index) {
  if (!MixChunk(NextChunkHeardAt())) return;
  auto& samples = output.pcm[static_cast<size_t>(index)];
  for (size_t i = 0; i < samples.size(); ++i) {
    const float value = std::clamp(output.mix[i], -1.0f, 1.0f);
    samples[i] = static_cast<int16_t>(value * 32767.0f);
  }
  WAVEHDR& header = output.headers[static_cast<size_t>(index)];
  header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
  if (waveOutWrite(output.wave, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) {
    output.framesWritten += kChunkFrames;
  }
}

// The device output: every buffer the device has played is mixed again and queued
// behind the others, so the device always has the rest of the queue to play.
void RunWaveOutput() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  while (WaitWhilePaused()) {
    for (int i = 0; i < kWaveBuffers; ++i) {
      if ((output.headers[static_cast<size_t>(i)].dwFlags & WHDR_DONE) != 0) FillWaveBuffer(i);
    }
    WaitForSingleObject(output.bufferDone, 50);
  }
}

void CloseWave() {
  if (output.wave == nullptr) return;
  waveOutReset(output.wave);  // hands every queued buffer back as played
  for (WAVEHDR& header : output.headers) {
    if ((header.dwFlags & WHDR_PREPARED) != 0) {
      waveOutUnprepareHeader(output.wave, &header, sizeof(WAVEHDR));
    }
  }
  waveOutClose(output.wave);
  output.wave = nullptr;
  if (output.bufferDone != nullptr) CloseHandle(output.bufferDone);
  output.bufferDone = nullptr;
}

bool OpenWave(int rate) {
  output.framesWritten = 0;
  output.bufferDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (output.bufferDone == nullptr) return false;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = kOutputChannels;
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  if (waveOutOpen(&output.wave, WAVE_MAPPER, &format,
                  reinterpret_cast<DWORD_PTR>(output.bufferDone), 0,
                  CALLBACK_EVENT) != MMSYSERR_NOERROR) {
    output.wave = nullptr;
    CloseWave();
    return false;
  }
  // Paused until StartOutput; the buffers start out as played, so the feeder's first
  // pass fills and queues all of them.
  waveOutPause(output.wave);
  for (size_t i = 0; i < output.headers.size(); ++i) {
    WAVEHDR& header = output.headers[i];
    header = WAVEHDR{};
    header.lpData = reinterpret_cast<LPSTR>(output.pcm[i].data());
    header.dwBufferLength = static_cast<DWORD>(sizeof(output.pcm[i]));
    if (waveOutPrepareHeader(output.wave, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      CloseWave();
      return false;
    }
    header.dwFlags |= WHDR_DONE;
  }
  return true;
}

void SetPaused(bool paused) {
  {
    std::lock_guard<std::mutex> state(output.stateLock);
    if (paused && !output.paused) output.pausedAt.store(static_cast<uint64_t>(Counter()));
    output.paused = paused;
    output.pausedNow.store(paused);
    output.stateChanged.notify_all();
  }
  // A chunk being mixed right now finishes before the pause is reported done.
  if (paused) {
    std::lock_guard<std::mutex> fence(output.mixLock);
  }
}

}  // namespace

bool OutputOpen() { return output.open; }
int OutputRate() { return output.rate; }
void LockOutput() { output.mixLock.lock(); }
void UnlockOutput() { output.mixLock.unlock(); }

uint64_t OutputClockNow() {
  return output.pausedNow.load() ? output.pausedAt.load() : static_cast<uint64_t>(Counter());
}

uint64_t OutputClockFrequency() { return static_cast<uint64_t>(CounterFrequency()); }

}  // namespace audio::detail

namespace audio {

using namespace detail;

bool InitOutput(int frequency) {
  if (output.open) return true;
  if (frequency <= 0) {
    SetLastError("no output rate");
    return false;
  }
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  output.silent = driver != nullptr && std::strcmp(driver, "dummy") == 0;
  if (!output.silent && !OpenWave(frequency)) {
    SetLastError("no audio output device");
    return false;
  }
  output.rate = frequency;
  output.paused = true;
  output.pausedNow.store(true);
  output.quit = false;
  output.pausedAt.store(static_cast<uint64_t>(Counter()));
  output.feeder = std::thread(output.silent ? RunSilentOutput : RunWaveOutput);
  output.open = true;
  return true;
}

bool StartOutput() {
  if (!output.open) {
    SetLastError("no audio output");
    return false;
  }
  SetPaused(false);
  if (output.wave != nullptr) waveOutRestart(output.wave);
  return true;
}

bool StopOutput() {
  if (!output.open) {
    SetLastError("no audio output");
    return false;
  }
  if (output.wave != nullptr) waveOutPause(output.wave);
  SetPaused(true);
  return true;
}

void FreeAudio() {
  if (output.open) {
    {
      std::lock_guard<std::mutex> state(output.stateLock);
      output.quit = true;
      output.stateChanged.notify_all();
    }
    if (output.bufferDone != nullptr) SetEvent(output.bufferDone);
    output.feeder.join();  // no chunk is mixed from here on
    CloseWave();
    output.open = false;
    ClearMix();
  }
  FreeAllStreams();
  output.paused = true;
  output.pausedNow.store(true);
}

}  // namespace audio
