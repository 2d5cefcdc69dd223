// music.cpp -- the show's music on our audio library: open and start at the end of
// start-up, the playback position once per frame, the beat probe, stop at shutdown.
// Reaches the OS only through platform/platform.h.
#include "audio/music.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "audio/audio_library.h"
#include "platform/platform.h"

uint32_t musicStream = 0;
float musicSeconds = 0.0f;

namespace {

bool earlyEndTold = false;
std::string musicFailure;

// Paths are UTF-8 on every system.
bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(std::u8string(path.begin(), path.end())),
                                 error);
}

}  // namespace

std::string FindMusicFile(const std::string& executableFolder) {
  if (FileExists(kMusicFile)) return kMusicFile;
  // A shortcut, a desktop menu or a double-click starts the program in another folder:
  // the music that came with it lies beside it.
  if (!executableFolder.empty()) {
    const std::string beside = executableFolder + "/" + kMusicFile;
    if (FileExists(beside)) return beside;
  }
  return kMusicFile;
}

void StartMusic() {
  musicFailure.clear();
  // A failed initialisation does not stop the attempt: it makes the open below fail.
  // It only decides what the user is told.
  earlyEndTold = false;
  const bool output = audio::InitOutput(44100);
  const std::string whyNoOutput = output ? "" : audio::LastError();
  const std::string path = FindMusicFile(platform::ExecutableFolder());
  musicStream = audio::OpenStream(path.c_str());
  if (musicStream == 0) {
    // The show ends without music. Standard error names what is missing for whoever
    // started it from a terminal; the box shown at the end tells everyone else, and
    // what to do about it.
    if (!output) {
      std::fprintf(stderr, "kv2005: no audio device could be opened, so no music: %s\n",
                   whyNoOutput.c_str());
      musicFailure = "No sound device could be opened (" + whyNoOutput +
                     "), so the music cannot play: connect or switch on a sound output, then "
                     "start the program again.";
    } else {
      const std::string why = audio::LastError();
      std::fprintf(stderr, "kv2005: cannot play the music file %s: %s\n", path.c_str(),
                   why.c_str());
      if (!FileExists(path)) {
        musicFailure = std::string("The music file ") + kMusicFile +
                       " was not found next to the program: unpack the whole archive and keep "
                       "the datas folder beside the program.";
      } else {
        musicFailure = "The music file " + path + " cannot be played (" + why +
                       "): replace it with the one from the original archive.";
      }
    }
    platform::PostQuitMessage(0);
    return;
  }
  audio::StartOutput();
  audio::PlayStream(musicStream);
}

const std::string& MusicFailure() { return musicFailure; }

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
