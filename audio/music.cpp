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
// Who opened the music and which file, for what is said about it later: the live show
// or a tool that draws the show offline, the file found in the working folder or
// beside the program, or the one the tool was given.
std::string musicProgram = kShowProgram;
std::string musicPath = kMusicFile;

// Paths are UTF-8 on every system.
bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(std::u8string(path.begin(), path.end())),
                                 error);
}

std::string NoDeviceSentence(const std::string& why) {
  return "No sound device could be opened (" + why +
         "), so the music cannot play: connect or switch on a sound output, then "
         "start the program again.";
}

// Opens the output and the music file as the show plays them. 0 when either fails:
// then standard error has its one line, for whoever started the show from a terminal,
// and MusicFailure the sentence of the box that tells everyone else, and what to do.
// Both come from the same reason, the one the failing open gave.
uint32_t OpenPlayback() {
  musicFailure.clear();
  musicProgram = kShowProgram;
  // A failed initialisation does not stop the attempt: it makes the open below fail.
  // It only decides what the user is told.
  const bool output = audio::InitOutput(44100);
  const std::string whyNoOutput = output ? "" : audio::LastError();
  musicPath = FindMusicFile(platform::ExecutableFolder());
  const uint32_t stream = audio::OpenStream(musicPath.c_str());
  if (stream != 0) return stream;
  if (!output) {
    std::fprintf(stderr, "%s: no audio device could be opened, so no music: %s\n",
                 musicProgram.c_str(), whyNoOutput.c_str());
    musicFailure = NoDeviceSentence(whyNoOutput);
    return 0;
  }
  const std::string why = audio::LastError();
  std::fprintf(stderr, "%s: cannot play the music file %s: %s\n", musicProgram.c_str(),
               musicPath.c_str(), why.c_str());
  if (audio::LastErrorIsNoSuchFile()) {
    musicFailure = "The music file " + musicPath +
                   " was not found next to the program: unpack the whole archive and keep "
                   "the datas folder beside the program.";
  } else {
    musicFailure = "The music file " + musicPath + " cannot be played (" + why +
                   "): replace it with the one from the original archive.";
  }
  return 0;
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

bool CheckMusic() {
  const uint32_t stream = OpenPlayback();
  audio::FreeAudio();
  return stream != 0;
}

void StartMusic() {
  earlyEndTold = false;
  musicStream = OpenPlayback();
  if (musicStream == 0) {
    // The show ends without music, through the normal shutdown.
    platform::PostQuitMessage(0);
    return;
  }
  // An output that opened but will not start (a browser that gets no sound device
  // going) is no sound device: the show ends as it does without one.
  if (!audio::StartOutput()) {
    const std::string why = audio::LastError();
    std::fprintf(stderr, "%s: the audio output would not start, so no music: %s\n",
                 musicProgram.c_str(), why.c_str());
    musicFailure = NoDeviceSentence(why);
    platform::PostQuitMessage(0);
    return;
  }
  audio::PlayStream(musicStream);
}

uint32_t OpenOfflineMusic(const std::string& path, const char* program) {
  earlyEndTold = false;
  musicProgram = program;
  musicPath = path;
  return audio::OpenDecodeStream(path.c_str());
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
                 "%s: the music stopped early, at %.1f s: the file %s ended before the "
                 "length it declared when it was opened (cut or changed while it was read)\n",
                 musicProgram.c_str(), static_cast<double>(musicSeconds), musicPath.c_str());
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
