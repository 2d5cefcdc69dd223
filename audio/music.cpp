// music.cpp -- the show's music on our audio library: open and start at the end of
// start-up, the playback position once per frame, the beat probe, stop at shutdown.
// Reaches the OS only through platform/platform.h.
#include "audio/music.h"

#include <array>
#include <cstdio>
#include <string>

#include "audio/audio_library.h"
#include "platform/platform.h"

uint32_t musicStream = 0;
float musicSeconds = 0.0f;

namespace {

bool earlyEndTold = false;

}  // namespace

void StartMusic() {
  // A failed initialisation does not stop the attempt: it makes the open below fail.
  // It only decides which of the two lines below the user reads.
  earlyEndTold = false;
  const bool output = audio::InitOutput(44100);
  const std::string whyNoOutput = output ? "" : audio::LastError();
  musicStream = audio::OpenStream(kMusicFile);
  if (musicStream == 0) {
    // The show ends silently for the viewer; this line is for whoever started it, and
    // names what is missing: the sound device (with the system's reason), or the file.
    if (!output) {
      std::fprintf(stderr, "kv2005: no audio device could be opened, so no music: %s\n",
                   whyNoOutput.c_str());
    } else {
      std::fprintf(stderr, "kv2005: cannot play the music file %s: %s\n", kMusicFile,
                   audio::LastError());
    }
    platform::PostQuitMessage(0);
    return;
  }
  audio::StartOutput();
  audio::PlayStream(musicStream);
}

void UpdateMusicSeconds() {
  const double seconds = audio::StreamPositionSeconds(musicStream);
  // Without a stream the library reports an error value; 0 selects no scene either.
  musicSeconds = seconds < 0.0 ? 0.0f : static_cast<float>(seconds);
  // The show goes on past the music's end as it does after the whole track; whoever
  // started it learns, once, that the music ended before its time.
  if (!earlyEndTold && seconds >= 0.0 && audio::StreamEndedEarly(musicStream) &&
      seconds >= audio::StreamLengthSeconds(musicStream)) {
    earlyEndTold = true;
    std::fprintf(stderr,
                 "kv2005: the music stopped early, at %.1f s: the file %s ended before the "
                 "length it declared when it was opened (cut or changed while it played)\n",
                 static_cast<double>(musicSeconds), kMusicFile);
  }
}

int SpectrumBin(float frequency) {
  constexpr float kInverseRate = 1.0f / 44100.0f;  // single precision, as the probe was tuned
  const double index = static_cast<double>(frequency) * 1024.0 * kInverseRate + 1.0;
  // Negative frequencies down to one bin below 0 Hz truncate toward zero onto bin 0.
  if (!(index > -1.0 && index < audio::kSpectrumBins)) return -1;
  return static_cast<int>(index);
}

float SpectrumLevel(uint32_t stream, float frequency, float threshold) {
  std::array<float, audio::kSpectrumBins> values{};  // silence when the library has none
  audio::GetSpectrum(stream, values);
  const int index = SpectrumBin(frequency);
  if (index < 0) return 0.0f;
  const float level = values[index];
  return level > threshold ? level : 0.0f;
}

void StopMusic() {
  audio::StopOutput();
  audio::FreeAudio();
}
