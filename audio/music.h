// music.h -- the show's music: started once at the end of start-up, its playback
// position drives the timeline, its spectrum drives the beat probe.
#pragma once

#include <cstdint>

extern uint32_t musicStream;  // 0: no stream
extern float musicSeconds;    // playback position, refreshed once per drawn frame

// The music file, relative to the working directory.
inline constexpr const char* kMusicFile = "datas/kv2005-4.ogg";

// Opens and starts the music; when the file cannot be played, says so on standard
// error and posts the quit message.
void StartMusic();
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
