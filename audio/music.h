// music.h -- the show's music: started once at the end of start-up, its playback
// position drives the timeline, its spectrum drives the beat probe.
#pragma once

#include <cstdint>

extern uint32_t musicStream;  // 0: no stream
extern float musicSeconds;    // playback position, refreshed once per drawn frame

void StartMusic();
void UpdateMusicSeconds();
// One bin of a 1024-point spectrum of what is playing: the level when it is strictly
// above the threshold, else 0.
float SpectrumLevel(uint32_t stream, float frequency, float threshold);
void StopMusic();
