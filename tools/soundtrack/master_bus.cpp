// master_bus.cpp -- the mixdown and the master limiter.
#include "tools/soundtrack/master_bus.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace soundtrack {

// The music bus dips under each kick and swells back, which leaves the kick's low
// band to itself and gives the groove its pump.
float Ducking(int64_t sinceKick) {
  if (sinceKick < 0 || sinceKick >= kBeat) return 1.0f;
  const float t = Seconds(sinceKick);
  return 1.0f - 0.6f * (t < 0.004f ? t / 0.004f : std::exp(-(t - 0.004f) / 0.11f));
}

// A look-ahead peak limiter: the gain reaches each over's own reduction by the time
// the over plays (a minimum over the next 2 ms, then a 2 ms average, which never
// rises above that minimum at the over itself) and recovers over about 60 ms.
void Limit(StereoMix& mix, float ceiling) {
  mix.deepestReduction = 1.0f;
  size_t limited = 0;
  const size_t length = mix.left.size();
  const size_t window = static_cast<size_t>(0.002 * kRate);
  std::vector<float> target(length);
  for (size_t i = 0; i < length; ++i) {
    const float peak = std::max(std::abs(mix.left[i]), std::abs(mix.right[i]));
    target[i] = peak > ceiling ? ceiling / peak : 1.0f;
  }
  // Sliding minimum over [i, i + window]: a queue of indices whose targets rise from
  // front to back, kept in a ring since it never holds more than window + 1 of them.
  std::vector<float> reduced(length);
  std::vector<size_t> queue(window + 2);
  const auto at = [&](size_t position) -> size_t& { return queue[position % queue.size()]; };
  size_t head = 0, tail = 0, next = 0;
  for (size_t i = 0; i < length; ++i) {
    for (; next < length && next <= i + window; ++next) {
      while (tail > head && target[at(tail - 1)] >= target[next]) --tail;
      at(tail++) = next;
    }
    while (at(head) < i) ++head;
    reduced[i] = target[at(head)];
  }
  const float recovery = 1.0f - std::exp(-1.0f / (0.06f * kRate));
  for (size_t i = 1; i < length; ++i) {
    reduced[i] = std::min(reduced[i], reduced[i - 1] + (1.0f - reduced[i - 1]) * recovery);
  }
  double sum = 0.0;
  for (size_t i = 0; i < length; ++i) {
    sum += reduced[i];
    if (i >= window) sum -= reduced[i - window];
    const float gain =
        std::min(1.0f, static_cast<float>(sum / static_cast<double>(std::min(i + 1, window))));
    // The average never exceeds an over's own reduction, but its rounding (and that of
    // the product) can put a sample an ulp above the ceiling: the clamp takes that off.
    mix.left[i] = std::clamp(mix.left[i] * gain, -ceiling, ceiling);
    mix.right[i] = std::clamp(mix.right[i] * gain, -ceiling, ceiling);
    mix.deepestReduction = std::min(mix.deepestReduction, gain);
    limited += gain < 0.89f;  // more than 1 dB
  }
  mix.limitedShare = static_cast<float>(limited) / static_cast<float>(length);
}

float Peak(const StereoMix& mix, double* seconds) {
  float peak = 0.0f;
  size_t at = 0;
  for (size_t i = 0; i < mix.left.size(); ++i) {
    const float sample = std::max(std::abs(mix.left[i]), std::abs(mix.right[i]));
    if (sample > peak) {
      peak = sample;
      at = i;
    }
  }
  if (seconds != nullptr) *seconds = static_cast<double>(at) / kRate;
  return peak;
}

StereoMix MixDown(Buses& buses, float ceilingDecibels) {
  const size_t length = buses.kick.samples.size();
  // The faders against the kick, which is rendered at its final level.
  constexpr float kDrumsLevel = 2.2f;
  constexpr float kMusicLevel = 1.8f;
  PingPongDelay delay(static_cast<int>(3 * kSixteenth), 0.38f);
  Reverb reverb;
  StereoMix mix{std::move(buses.music.left), std::move(buses.music.right)};
  size_t nextKick = 0;
  int64_t lastKick = -kBeat;
  for (size_t i = 0; i < length; ++i) {
    while (nextKick < buses.kickOnsets.size() &&
           buses.kickOnsets[nextKick] <= static_cast<int64_t>(i)) {
      lastKick = buses.kickOnsets[nextKick++];
    }
    const float duck = Ducking(static_cast<int64_t>(i) - lastKick);
    float delayLeft, delayRight, reverbLeft, reverbRight;
    delay.Process(buses.delaySend.samples[i], delayLeft, delayRight);
    reverb.Process(buses.reverbSend.samples[i], reverbLeft, reverbRight);
    const float musicLeft = mix.left[i] + 0.5f * delayLeft + 0.22f * reverbLeft;
    const float musicRight = mix.right[i] + 0.5f * delayRight + 0.22f * reverbRight;
    const float beat = buses.kick.samples[i];
    mix.left[i] = beat + kDrumsLevel * buses.drums.left[i] + kMusicLevel * duck * musicLeft;
    mix.right[i] = beat + kDrumsLevel * buses.drums.right[i] + kMusicLevel * duck * musicRight;
  }

  // A clean ending: the last second and a half fades out to exact silence.
  const size_t fade = static_cast<size_t>(1.5 * kRate);
  for (size_t i = 0; i < fade; ++i) {
    const float gain =
        0.5f + 0.5f * std::cos(std::numbers::pi_v<float> * static_cast<float>(i) / fade);
    mix.left[length - fade + i] *= gain;
    mix.right[length - fade + i] *= gain;
  }
  mix.left.back() = mix.right.back() = 0.0f;

  // The kick sets the level: its own peak goes 1.2 dB under the ceiling, and the
  // limiter takes down the places where other sounds stack on top of it.
  float kickPeak = 0.0f;
  for (float s : buses.kick.samples) kickPeak = std::max(kickPeak, std::abs(s));
  const float ceiling = std::pow(10.0f, ceilingDecibels / 20.0f);
  const float gain = kickPeak > 0.0f ? ceiling * std::pow(10.0f, -1.2f / 20.0f) / kickPeak : 1.0f;
  for (float& s : mix.left) s *= gain;
  for (float& s : mix.right) s *= gain;
  Limit(mix, ceiling);
  return mix;
}

}  // namespace soundtrack
