// instruments.cpp -- drums, bass, pads, arpeggio, lead and effects, note by note.
#include "tools/soundtrack/instruments.h"

#include <array>
#include <cmath>
#include <numbers>

namespace soundtrack {
namespace {

// Fades the last few milliseconds of a note so that it never ends in a click.
float TailFade(int64_t i, int64_t length) {
  return std::min(1.0f, static_cast<float>(length - i) / (0.004f * kRate));
}

}  // namespace

// A sine whose pitch falls from 150 Hz to 46 Hz within about 15 ms: the knock of the
// attack, then a hard-driven body that sits in the probe's 43 Hz band from the first
// milliseconds on, so the probe reads the kick as it is heard (a slower fall would
// keep the body above the band for tens of milliseconds and the cube would jolt
// frames late). The body stays there for about 90 ms and is gone by 120 ms, so the
// probe stays quiet between the kicks and the sub does not swamp the mix. The drive
// squares the body, which lifts its fundamental for the same peak.
void RenderKick(Buses& buses, int64_t start, float velocity, uint32_t seed) {
  const int64_t length = static_cast<int64_t>(0.12 * kRate);
  constexpr float kDrive = 4.0f;
  Noise noise(seed);
  double phase = 0.0;
  for (int64_t i = 0; i < length; ++i) {
    const float t = Seconds(i);
    const double frequency = 46.0 + 104.0 * std::exp(-t / 0.006);
    phase += frequency / kRate;
    const float body = std::sin(kTwoPi * static_cast<float>(phase - std::floor(phase)));
    const float gate =
        t < 0.06f ? 1.0f : 0.5f + 0.5f * std::cos(std::numbers::pi_v<float> * (t - 0.06f) / 0.06f);
    const float amplitude = std::min(1.0f, t / 0.002f) * std::exp(-t / 0.2f) * gate;
    const float click = t < 0.004f ? noise.Next() * (1.0f - t / 0.004f) * 0.2f : 0.0f;
    const float shaped = std::tanh(kDrive * (body * amplitude + click)) / std::tanh(kDrive);
    buses.kick.Add(start + i, shaped * velocity * TailFade(i, length));
  }
  buses.kickOnsets.push_back(start);
}

void RenderBass(Buses& buses, int64_t start, int64_t length, int pitch, float velocity) {
  const float frequency = MidiToHertz(static_cast<float>(pitch));
  SawOscillator a, b;
  b.phase = 0.37f;
  StateVariableFilter filter;
  for (int64_t i = 0; i < length; ++i) {
    const float t = Seconds(i);
    if (i % 16 == 0) filter.Set(160.0f + 1500.0f * velocity * std::exp(-t / 0.07f), 1.3f);
    filter.Process(0.5f * (a.Next(frequency * 1.003f) + b.Next(frequency * 0.997f)));
    const float envelope = std::min(1.0f, t / 0.002f) * (0.75f + 0.25f * std::exp(-t / 0.05f));
    buses.music.Add(start + i, filter.low * envelope * 0.22f * TailFade(i, length));
  }
}

void RenderHat(Buses& buses, int64_t start, float velocity, float decay, float pan, uint32_t seed) {
  const int64_t length = static_cast<int64_t>(decay * 6.0f * kRate);
  Noise noise(seed);
  StateVariableFilter filter;
  filter.Set(8000.0f, 0.9f);
  const float fall = std::exp(-1.0f / (decay * kRate));
  float envelope = velocity * 0.23f;
  for (int64_t i = 0; i < length; ++i) {
    filter.Process(noise.Next());
    buses.drums.Add(start + i, filter.high * envelope * TailFade(i, length), pan);
    envelope *= fall;
  }
}

// A clap: three quick noise bursts and a tail, over a short snare body.
void RenderClap(Buses& buses, int64_t start, float velocity, uint32_t seed) {
  // The clap lands on the kick of beats two and four. Louder, its tail (from 33 ms) stacked
  // on the kick's body drove the master limiter, which pulled the kick's low band under
  // the beat probe's threshold and let it back over a few frames later: the cube lattice
  // jolted twice on one kick.
  constexpr float kLevel = 0.28f;
  const int64_t length = static_cast<int64_t>(0.35 * kRate);
  Noise noise(seed);
  StateVariableFilter filter;
  filter.Set(1150.0f, 1.4f);
  for (int64_t i = 0; i < length; ++i) {
    const float t = Seconds(i);
    filter.Process(noise.Next());
    float envelope = t >= 0.033f ? std::exp(-(t - 0.033f) / 0.11f) : 0.0f;
    for (float burst : {0.0f, 0.011f, 0.022f}) {
      if (t >= burst && t < burst + 0.011f)
        envelope = std::max(envelope, std::exp(-(t - burst) / 0.004f));
    }
    const float body = std::sin(kTwoPi * 190.0f * t) * std::exp(-t / 0.045f) * 0.35f;
    const float value =
        (filter.band * envelope * 1.6f + body) * velocity * kLevel * TailFade(i, length);
    buses.drums.Add(start + i, value);
    buses.reverbSend.Add(start + i, value * 0.3f);
  }
}

void RenderSnare(Buses& buses, int64_t start, float velocity, uint32_t seed) {
  const int64_t length = static_cast<int64_t>(0.12 * kRate);
  Noise noise(seed);
  StateVariableFilter filter;
  filter.Set(2200.0f, 0.8f);
  for (int64_t i = 0; i < length; ++i) {
    const float t = Seconds(i);
    filter.Process(noise.Next());
    const float value = (filter.band * std::exp(-t / 0.05f) +
                         0.4f * std::sin(kTwoPi * 200.0f * t) * std::exp(-t / 0.03f)) *
                        velocity * 0.25f * TailFade(i, length);
    buses.drums.Add(start + i, value);
    buses.reverbSend.Add(start + i, value * 0.2f);
  }
}

void RenderCrash(Buses& buses, int64_t start, uint32_t seed) {
  const int64_t length = static_cast<int64_t>(2.5 * kRate);
  Noise leftNoise(seed), rightNoise(seed * 7919u);
  StateVariableFilter leftFilter, rightFilter;
  leftFilter.Set(5000.0f, 0.7f);
  rightFilter.Set(5200.0f, 0.7f);
  for (int64_t i = 0; i < length; ++i) {
    const float envelope = std::min(1.0f, Seconds(i) / 0.003f) * std::exp(-Seconds(i) / 0.7f) *
                           0.13f * TailFade(i, length);
    leftFilter.Process(leftNoise.Next());
    rightFilter.Process(rightNoise.Next());
    buses.drums.Add(start + i, leftFilter.high * envelope, -1.0f);
    buses.drums.Add(start + i, rightFilter.high * envelope, 1.0f);
  }
}

// The hit that marks a change of the show: a broadband noise burst whose lowpass
// closes from the top of the spectrum, over a sine boom falling from 110 Hz. The
// burst starts on the sample and is at full level 4 ms later: as sharp an onset as
// the encoder takes without overshooting the ceiling.
void RenderImpact(Buses& buses, int64_t start, float boom, uint32_t seed) {
  const int64_t length = static_cast<int64_t>(1.2 * kRate);
  Noise leftNoise(seed), rightNoise(seed * 48271u);
  StateVariableFilter leftFilter, rightFilter;
  double phase = 0.0;
  for (int64_t i = 0; i < length; ++i) {
    const float t = Seconds(i);
    if (i % 16 == 0) {
      const float cutoff = 1500.0f + 16000.0f * std::exp(-t / 0.12f);
      leftFilter.Set(cutoff, 0.7f);
      rightFilter.Set(cutoff * 1.03f, 0.7f);
    }
    leftFilter.Process(leftNoise.Next());
    rightFilter.Process(rightNoise.Next());
    const float burst =
        std::min(1.0f, t / 0.004f) * std::exp(-t / 0.16f) * 0.2f * TailFade(i, length);
    phase += (55.0 + 55.0 * std::exp(-t / 0.06f)) / kRate;
    const float body = std::sin(kTwoPi * static_cast<float>(phase - std::floor(phase))) *
                       std::exp(-t / 0.22f) * boom * std::min(1.0f, t / 0.001f) *
                       TailFade(i, length);
    buses.drums.Add(start + i, leftFilter.low * burst + body, -1.0f);
    buses.drums.Add(start + i, rightFilter.low * burst + body, 1.0f);
    buses.reverbSend.Add(start + i, (leftFilter.low + rightFilter.low) * burst * 0.4f);
  }
}

// A short bright chord an octave up: five detuned saws per tone under a lowpass that
// snaps shut, on the drum bus so that the ducking does not swallow it.
void RenderStab(Buses& buses, int64_t start, const std::array<int, 3>& chord, float level,
                uint32_t seed) {
  const int64_t length = static_cast<int64_t>(0.5 * kRate);
  constexpr std::array<float, 5> detune{-0.15f, -0.07f, 0.0f, 0.07f, 0.15f};
  constexpr std::array<float, 5> pans{-0.9f, 0.6f, 0.0f, -0.6f, 0.9f};
  std::array<SawOscillator, 15> saws;
  std::array<float, 15> frequencies{};
  Noise phases(seed);
  for (size_t v = 0; v < saws.size(); ++v) {
    saws[v].phase = 0.5f + 0.5f * phases.Next();
    frequencies[v] = MidiToHertz(static_cast<float>(chord[v / 5] + 12) + detune[v % detune.size()]);
  }
  StateVariableFilter leftFilter, rightFilter;
  for (int64_t i = 0; i < length; ++i) {
    const float t = Seconds(i);
    if (i % 16 == 0) {
      const float cutoff = 900.0f + 6000.0f * std::exp(-t / 0.07f);
      leftFilter.Set(cutoff, 1.0f);
      rightFilter.Set(cutoff * 1.04f, 1.0f);
    }
    float left = 0.0f, right = 0.0f;
    for (size_t v = 0; v < saws.size(); ++v) {
      const float value = saws[v].Next(frequencies[v]);
      const float pan = pans[v % pans.size()];
      left += value * std::min(1.0f, 1.0f - pan);
      right += value * std::min(1.0f, 1.0f + pan);
    }
    leftFilter.Process(left);
    rightFilter.Process(right);
    const float envelope =
        std::min(1.0f, t / 0.003f) * std::exp(-t / 0.12f) * level * TailFade(i, length);
    buses.drums.Add(start + i, leftFilter.low * envelope, -1.0f);
    buses.drums.Add(start + i, rightFilter.low * envelope, 1.0f);
    buses.delaySend.Add(start + i, (leftFilter.low + rightFilter.low) * envelope * 0.2f);
    buses.reverbSend.Add(start + i, (leftFilter.low + rightFilter.low) * envelope * 0.3f);
  }
}

// Noise through a band-pass sweeping up across the part, growing to its end.
void RenderRiser(Buses& buses, int64_t start, int64_t length, uint32_t seed) {
  Noise noise(seed);
  StateVariableFilter filter;
  for (int64_t i = 0; i < length; ++i) {
    const float progress = static_cast<float>(i) / static_cast<float>(length);
    if (i % 32 == 0) filter.Set(300.0f * std::pow(25.0f, progress), 2.0f);
    filter.Process(noise.Next());
    const float value = filter.band * progress * progress * 0.12f * TailFade(i, length);
    buses.drums.Add(start + i, value, std::sin(kTwoPi * progress * 2.0f) * 0.5f);
    buses.reverbSend.Add(start + i, value * 0.3f);
  }
}

// A supersaw pad note: five detuned saws spread across the stereo field.
void RenderPadNote(Buses& buses, int64_t start, int64_t held, int pitch, float level,
                   CutoffCurve cutoff, float release) {
  const int64_t length = held + static_cast<int64_t>(release * kRate);
  constexpr std::array<float, 5> detune{-0.12f, -0.06f, 0.0f, 0.06f, 0.12f};  // semitones
  constexpr std::array<float, 5> pans{-0.8f, 0.5f, 0.0f, -0.5f, 0.8f};
  std::array<SawOscillator, 5> saws;
  std::array<float, 5> frequencies{};
  for (size_t v = 0; v < saws.size(); ++v) {
    saws[v].phase = 0.2f * static_cast<float>(v);
    frequencies[v] = MidiToHertz(static_cast<float>(pitch) + detune[v]);
  }
  StateVariableFilter leftFilter, rightFilter;
  for (int64_t i = 0; i < length; ++i) {
    const float t = Seconds(i);
    if (i % 32 == 0) {
      leftFilter.Set(cutoff(start + i), 0.8f);
      rightFilter.Set(cutoff(start + i) * 1.05f, 0.8f);
    }
    float left = 0.0f, right = 0.0f;
    for (size_t v = 0; v < saws.size(); ++v) {
      const float value = saws[v].Next(frequencies[v]);
      left += value * std::min(1.0f, 1.0f - pans[v]);
      right += value * std::min(1.0f, 1.0f + pans[v]);
    }
    leftFilter.Process(left);
    rightFilter.Process(right);
    float envelope = std::min(1.0f, t / 0.25f);
    if (i > held) envelope *= std::exp(-Seconds(i - held) / (release / 4.0f));
    envelope *= level * TailFade(i, length);
    buses.music.Add(start + i, leftFilter.low * envelope, -1.0f);
    buses.music.Add(start + i, rightFilter.low * envelope, 1.0f);
    buses.reverbSend.Add(start + i, (leftFilter.low + rightFilter.low) * envelope * 0.3f);
  }
}

void RenderArpNote(Buses& buses, int64_t start, int pitch, float velocity, float pan,
                   CutoffCurve cutoff) {
  const int64_t length = static_cast<int64_t>(0.3 * kRate);
  const float frequency = MidiToHertz(static_cast<float>(pitch));
  SquareOscillator square;
  SawOscillator saw;
  StateVariableFilter filter;
  const float fall = std::exp(-1.0f / (0.11f * kRate));
  float decay = velocity * 0.13f;
  for (int64_t i = 0; i < length; ++i, decay *= fall) {
    const float t = Seconds(i);
    if (i % 16 == 0) filter.Set(cutoff(start + i) * (0.5f + 1.5f * std::exp(-t / 0.04f)), 1.6f);
    filter.Process(0.6f * square.Next(frequency) + 0.4f * saw.Next(frequency * 1.004f));
    const float value = filter.low * std::min(1.0f, t / 0.002f) * decay * TailFade(i, length);
    buses.music.Add(start + i, value, pan);
    buses.delaySend.Add(start + i, value * 0.35f);
    buses.reverbSend.Add(start + i, value * 0.15f);
  }
}

void RenderLeadNote(Buses& buses, int64_t start, int64_t held, int pitch, float level) {
  constexpr float kRelease = 0.12f;
  const int64_t length = held + static_cast<int64_t>(kRelease * 4.0f * kRate);
  SawOscillator a, b;
  SquareOscillator sub;
  b.phase = 0.5f;
  StateVariableFilter filter;
  filter.Set(2800.0f, 1.1f);
  float frequency = MidiToHertz(static_cast<float>(pitch));
  for (int64_t i = 0; i < length; ++i) {
    const float t = Seconds(i);
    if (i % 16 == 0 && t > 0.15f) {
      // A delayed vibrato that fades in over 0.2 s.
      const float vibrato =
          0.18f * std::sin(kTwoPi * 5.5f * (t - 0.15f)) * std::min(1.0f, (t - 0.15f) / 0.2f);
      frequency = MidiToHertz(static_cast<float>(pitch) + vibrato);
    }
    filter.Process(0.4f * a.Next(frequency * 1.005f) + 0.4f * b.Next(frequency * 0.995f) +
                   0.25f * sub.Next(frequency * 0.5f));
    float envelope = std::min(1.0f, t / 0.008f);
    if (i > held) envelope *= std::exp(-Seconds(i - held) / kRelease);
    const float value = filter.low * envelope * level * TailFade(i, length);
    buses.music.Add(start + i, value);
    buses.delaySend.Add(start + i, value * 0.3f);
    buses.reverbSend.Add(start + i, value * 0.25f);
  }
}

}  // namespace soundtrack
