// instruments.h -- the soundtrack's instruments. Each renders one note or hit, built
// from the synthesiser's blocks (dsp.h), into the buses that the master bus sums.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "tools/soundtrack/dsp.h"

namespace soundtrack {

struct Bus {
  std::vector<float> left, right;
  explicit Bus(size_t length) : left(length), right(length) {}
  // pan -1 (left) .. 1 (right); the centre keeps full level on both sides.
  void Add(int64_t index, float value, float pan = 0.0f) {
    if (index < 0 || index >= static_cast<int64_t>(left.size())) return;
    left[static_cast<size_t>(index)] += value * std::min(1.0f, 1.0f - pan);
    right[static_cast<size_t>(index)] += value * std::min(1.0f, 1.0f + pan);
  }
};

struct MonoBus {
  std::vector<float> samples;
  explicit MonoBus(size_t length) : samples(length) {}
  void Add(int64_t index, float value) {
    if (index >= 0 && index < static_cast<int64_t>(samples.size()))
      samples[static_cast<size_t>(index)] += value;
  }
};

struct Buses {
  MonoBus kick;
  Bus drums, music;
  MonoBus delaySend, reverbSend;
  std::vector<int64_t> kickOnsets;
  explicit Buses(size_t length)
      : kick(length), drums(length), music(length), delaySend(length), reverbSend(length) {}
};

inline float Seconds(int64_t samples) { return static_cast<float>(samples) / kRate; }

// The cutoff of the pads and the arpeggio at a sample of the piece: the arrangement's
// to decide, section by section.
using CutoffCurve = float (*)(int64_t sample);

void RenderKick(Buses& buses, int64_t start, float velocity, uint32_t seed);
void RenderBass(Buses& buses, int64_t start, int64_t length, int pitch, float velocity);
void RenderHat(Buses& buses, int64_t start, float velocity, float decay, float pan, uint32_t seed);
void RenderClap(Buses& buses, int64_t start, float velocity, uint32_t seed);
void RenderSnare(Buses& buses, int64_t start, float velocity, uint32_t seed);
void RenderCrash(Buses& buses, int64_t start, uint32_t seed);
void RenderRiser(Buses& buses, int64_t start, int64_t length, uint32_t seed);
void RenderImpact(Buses& buses, int64_t start, float boom, uint32_t seed);
void RenderStab(Buses& buses, int64_t start, const std::array<int, 3>& chord, float level,
                uint32_t seed);
void RenderPadNote(Buses& buses, int64_t start, int64_t held, int pitch, float level,
                   CutoffCurve cutoff, float release = 0.5f);
void RenderArpNote(Buses& buses, int64_t start, int pitch, float velocity, float pan,
                   CutoffCurve cutoff);
void RenderLeadNote(Buses& buses, int64_t start, int64_t held, int pitch, float level);

}  // namespace soundtrack
