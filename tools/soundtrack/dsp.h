// dsp.h -- the soundtrack synthesiser's building blocks: band-limited oscillators, a
// state-variable filter, noise, a feedback delay and a small reverb. Plain structs
// stepped one sample at a time at kRate.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace soundtrack {

inline constexpr int kRate = 44100;
inline constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

inline float MidiToHertz(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

// The step correction that takes the aliasing out of a sawtooth's jump (PolyBLEP).
inline float BlepCorrection(float phase, float increment) {
  if (phase < increment) {
    const float t = phase / increment;
    return t + t - t * t - 1.0f;
  }
  if (phase > 1.0f - increment) {
    const float t = (phase - 1.0f) / increment;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

struct SawOscillator {
  float phase = 0.0f;
  // One sample of a sawtooth from -1 to 1 at this frequency.
  float Next(float frequency) {
    const float increment = frequency / kRate;
    const float value = 2.0f * phase - 1.0f - BlepCorrection(phase, increment);
    phase += increment;
    if (phase >= 1.0f) phase -= 1.0f;
    return value;
  }
};

struct SquareOscillator {
  float phase = 0.0f;
  float Next(float frequency) {
    const float increment = frequency / kRate;
    float value = phase < 0.5f ? 1.0f : -1.0f;
    value += BlepCorrection(phase, increment);
    float shifted = phase + 0.5f;
    if (shifted >= 1.0f) shifted -= 1.0f;
    value -= BlepCorrection(shifted, increment);
    phase += increment;
    if (phase >= 1.0f) phase -= 1.0f;
    return value;
  }
};

// Topology-preserving state-variable filter (trapezoidal integration), which stays
// stable and in tune while its cutoff moves.
struct StateVariableFilter {
  float ic1 = 0.0f, ic2 = 0.0f;
  float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 1.0f;
  float low = 0.0f, band = 0.0f, high = 0.0f;

  void Set(float cutoff, float resonance) {
    const float g = std::tan(std::numbers::pi_v<float> * std::fmin(cutoff, 0.45f * kRate) / kRate);
    k = 1.0f / resonance;
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
  }
  void Process(float input) {
    const float v3 = input - ic2;
    const float v1 = a1 * ic1 + a2 * v3;
    const float v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0f * v1 - ic1;
    ic2 = 2.0f * v2 - ic2;
    low = v2;
    band = v1;
    high = input - k * v1 - v2;
  }
};

// Reproducible white noise in [-1, 1).
struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed | 1u) {}
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
  }
};

// A stereo feedback delay whose repeats alternate sides and darken as they fade.
struct PingPongDelay {
  std::vector<float> left, right;
  size_t index = 0;
  float feedback, lowpassState[2] = {0.0f, 0.0f};

  PingPongDelay(int samples, float feedback_)
      : left(static_cast<size_t>(samples)),
        right(static_cast<size_t>(samples)),
        feedback(feedback_) {}
  void Process(float input, float& outLeft, float& outRight) {
    const float delayedLeft = left[index];
    const float delayedRight = right[index];
    lowpassState[0] += 0.35f * (delayedRight - lowpassState[0]);
    lowpassState[1] += 0.35f * (delayedLeft - lowpassState[1]);
    left[index] = input + feedback * lowpassState[0];
    right[index] = feedback * lowpassState[1];
    outLeft = delayedLeft;
    outRight = delayedRight;
    if (++index == left.size()) index = 0;
  }
};

// A small Schroeder-Moorer reverb: parallel damped combs into series all-passes, with
// slightly different lengths per side for width.
class Reverb {
 public:
  Reverb() {
    constexpr std::array<int, 4> combs{1116, 1188, 1277, 1356};
    constexpr std::array<int, 2> allpasses{556, 441};
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < 4; ++i) comb_[side][i].buffer.assign(combs[i] + side * 23, 0.0f);
      for (int i = 0; i < 2; ++i) allpass_[side][i].buffer.assign(allpasses[i] + side * 23, 0.0f);
    }
  }
  void Process(float input, float& outLeft, float& outRight) {
    float out[2];
    for (int side = 0; side < 2; ++side) {
      float sum = 0.0f;
      for (Comb& comb : comb_[side]) sum += comb.Process(input);
      for (Allpass& allpass : allpass_[side]) sum = allpass.Process(sum);
      out[side] = sum;
    }
    outLeft = out[0];
    outRight = out[1];
  }

 private:
  struct Comb {
    std::vector<float> buffer;
    size_t index = 0;
    float filtered = 0.0f;
    float Process(float input) {
      const float output = buffer[index];
      filtered = output * 0.8f + filtered * 0.2f;
      buffer[index] = input + filtered * 0.82f;
      if (++index == buffer.size()) index = 0;
      return output;
    }
  };
  struct Allpass {
    std::vector<float> buffer;
    size_t index = 0;
    float Process(float input) {
      const float delayed = buffer[index];
      buffer[index] = input + delayed * 0.5f;
      if (++index == buffer.size()) index = 0;
      return delayed - input;
    }
  };
  std::array<std::array<Comb, 4>, 2> comb_;
  std::array<std::array<Allpass, 2>, 2> allpass_;
};

}  // namespace soundtrack
