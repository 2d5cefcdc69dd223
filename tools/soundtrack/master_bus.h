// master_bus.h -- where the buses meet: the music ducked under the kick, the delay
// and reverb returns, the level set by the kick, and a look-ahead peak limiter.
#pragma once

#include <cstdint>

#include "tools/soundtrack/instruments.h"
#include "tools/soundtrack/piece.h"

namespace soundtrack {

// Sums the buses into the stereo mix, fades its end to silence and brings it to the
// ceiling (dBFS): the kick's own peak sits 1.2 dB under it, the limiter takes the rest.
StereoMix MixDown(Buses& buses, float ceilingDecibels);

// The music bus's gain this many samples after a kick.
float Ducking(int64_t sinceKick);

// Brings every sample of both channels to at most the ceiling (linear), with 2 ms of
// look-ahead and about 60 ms of recovery; records how deep and how often it acted.
void Limit(StereoMix& mix, float ceiling);

}  // namespace soundtrack
