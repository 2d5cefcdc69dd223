// music.h -- the show's music: started once at the end of start-up, its playback
// position drives the timeline, its spectrum drives the beat probe.
#pragma once

#include <cstdint>
#include <string>

extern uint32_t musicStream;  // 0: no stream
extern float musicSeconds;    // playback position, refreshed once per drawn frame

// The music file, relative to the working directory, or else to the program's folder.
inline constexpr const char* kMusicFile = "datas/kv2005-4.ogg";
// The live show's name at the head of its lines on standard error.
inline constexpr const char* kShowProgram = "kv2005";

// The music file to open: kMusicFile when it exists under the working directory,
// else the one under executableFolder when that exists, else kMusicFile.
std::string FindMusicFile(const std::string& executableFolder);
// Before the display changes: whether the music will play, found as StartMusic finds
// it, its file opened and its headers decoded on an opened output, all closed again.
// When it will not, says so on standard error and keeps the reason for MusicFailure,
// as StartMusic would.
bool CheckMusic();
// Opens and starts the music; when it cannot be played, says so on standard error,
// keeps the reason for MusicFailure and posts the quit message.
void StartMusic();
// A program that draws the show offline opens its music here, as a decode-only
// stream of the file it was given (0 when it cannot), so that what is said about
// the music later names that program and that file.
uint32_t OpenOfflineMusic(const std::string& path, const char* program);
// Why the last StartMusic could not play, in one sentence that says what to do;
// empty when it played.
const std::string& MusicFailure();
// Refreshes musicSeconds; says once on standard error when the music has stopped before
// the length its file declared (the file was cut or changed while it played).
void UpdateMusicSeconds();
// One bin of a 1024-point spectrum of what is playing: the level when it is strictly
// above the threshold, else 0 (also when there is no spectrum to read).
float SpectrumLevel(uint32_t stream, float frequency, float threshold);
// The spectrum bin SpectrumLevel reads for a frequency: 1 to 511 for 0 Hz up to just
// below 511 x 44100 / 1024 Hz; -1 outside the spectrum.
int SpectrumBin(float frequency);
// Stops and frees the audio library, the music stream with it.
void StopMusic();
