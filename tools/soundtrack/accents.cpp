// accents.cpp -- spectral flux, onsets and band energy over a plain radix-2 FFT.
#include "tools/soundtrack/accents.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace soundtrack {
namespace {

using Complex = std::complex<double>;

// In-place iterative radix-2 FFT; the size is a power of two.
void Transform(std::vector<Complex>& data) {
  const size_t n = data.size();
  // Bit-reversal reordering: j tracks i with its bits reversed, advanced by a carry that runs from
  // the top bit down, and each pair is swapped once, when i < j.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  // Butterflies over blocks of doubling length; the negative angle makes this the forward
  // transform, and each twiddle is reached by repeated multiplication with step rather than its
  // own cos and sin.
  for (size_t length = 2; length <= n; length <<= 1) {
    const double angle = -2.0 * std::numbers::pi / static_cast<double>(length);
    const Complex step(std::cos(angle), std::sin(angle));
    for (size_t start = 0; start < n; start += length) {
      Complex twiddle(1.0, 0.0);
      for (size_t k = 0; k < length / 2; ++k) {
        const Complex even = data[start + k];
        const Complex odd = data[start + k + length / 2] * twiddle;
        data[start + k] = even + odd;
        data[start + k + length / 2] = even - odd;
        twiddle *= step;
      }
    }
  }
}

std::vector<double> HannWindow(size_t size) {
  std::vector<double> window(size);
  for (size_t i = 0; i < size; ++i) {
    // Divides by size, not size - 1, so the window is periodic: size 4 gives 0, 0.5, 1, 0.5.
    window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                     static_cast<double>(size));
  }
  return window;
}

// The windowed frame of the signal that starts at this sample, zero outside it.
void LoadFrame(std::span<const float> mono, int64_t first, const std::vector<double>& window,
               std::vector<Complex>& frame) {
  for (size_t i = 0; i < frame.size(); ++i) {
    const int64_t at = first + static_cast<int64_t>(i);
    // Positions before the signal or past its end read as zero, so frames that straddle either
    // edge are zero-padded.
    const double sample =
        at >= 0 && at < static_cast<int64_t>(mono.size()) ? mono[static_cast<size_t>(at)] : 0.0;
    frame[i] = sample * window[i];
  }
}

}  // namespace

std::vector<float> SpectralFlux(std::span<const float> mono, int rate) {
  constexpr size_t kSize = 1024;
  constexpr size_t kBins = kSize / 2;
  constexpr double kFloor = -80.0;
  const std::vector<double> window = HannWindow(kSize);
  const double hop = kFluxHopSeconds * rate;
  // Enough frames that the last centre falls at or before the signal's end; there is always at
  // least one.
  const auto frames = static_cast<size_t>(static_cast<double>(mono.size()) / hop) + 1;
  std::vector<float> flux(frames, 0.0f);
  std::vector<Complex> frame(kSize);
  std::vector<double> previous(kBins, kFloor), current(kBins);
  for (size_t k = 0; k < frames; ++k) {
    const auto centre = static_cast<int64_t>(std::llround(static_cast<double>(k) * hop));
    // Each frame is centred on its hop position, so frame 0 starts half a frame before the signal.
    LoadFrame(mono, centre - static_cast<int64_t>(kSize / 2), window, frame);
    Transform(frame);
    double rise = 0.0;
    for (size_t b = 1; b < kBins; ++b) {
      const double magnitude = std::abs(frame[b]) * 2.0 / kSize;
      // Magnitudes go to decibels clamped at -80; the 1e-12 floor keeps log10 away from zero.
      current[b] = std::max(kFloor, 20.0 * std::log10(std::max(magnitude, 1e-12)));
      // Only rises count, and frame 0 has no predecessor, so its flux stays 0.
      if (k > 0) rise += std::max(0.0, current[b] - previous[b]);
    }
    // The mean rise over bins 1 to 511; the DC bin is left out.
    flux[k] = static_cast<float>(rise / static_cast<double>(kBins - 1));
    std::swap(previous, current);
  }
  return flux;
}

std::vector<Onset> FindOnsets(std::span<const float> flux) {
  // Two attacks closer than about 25 ms are heard as one: an onset is the flux's
  // maximum over 25 ms on either side (the first of equal values).
  constexpr size_t kReach = 5;
  std::vector<Onset> onsets;
  for (size_t k = 0; k < flux.size(); ++k) {
    // Frames with no rise are never onsets.
    if (flux[k] <= 0.0f) continue;
    bool peak = true;
    for (size_t j = k > kReach ? k - kReach : 0; peak && j <= std::min(flux.size() - 1, k + kReach);
         ++j) {
      // Strictly greater than earlier values, at least equal to later ones: for flux 1, 2, 2, 1
      // only index 1 is a peak.
      peak = j < k ? flux[j] < flux[k] : flux[j] <= flux[k];
    }
    if (peak) onsets.push_back({static_cast<double>(k) * kFluxHopSeconds, flux[k]});
  }
  return onsets;
}

Accent AccentAt(const std::vector<Onset>& onsets, double seconds, double reach, double window) {
  Accent accent;
  for (const Onset& onset : onsets) {
    const double offset = onset.seconds - seconds;
    // The strongest onset within reach of the time; on equal strength the earlier one in the list
    // stays.
    if (std::abs(offset) <= reach + 1e-9 && (!accent.found || onset.strength > accent.strength)) {
      accent.found = true;
      accent.offset = offset;
      accent.strength = onset.strength;
    }
  }
  if (!accent.found) return accent;
  // Rank is 1 plus the onsets within half the window either side that are stronger than the chosen
  // one.
  accent.rank = 1;
  for (const Onset& onset : onsets) {
    if (std::abs(onset.seconds - seconds) > window / 2.0) continue;
    ++accent.neighbours;
    accent.rank += onset.strength > accent.strength;
  }
  return accent;
}

std::optional<double> EnergyOnset(std::span<const float> mono, int rate, double seconds,
                                  double reach, double riseDecibels) {
  const double frame = rate / 1000.0;
  const auto history = static_cast<int64_t>(std::llround(0.050 * rate));
  // Decibels of power: a rise of 6 dB asks for about 3.98 times the energy.
  const double rise = std::pow(10.0, riseDecibels / 10.0);
  constexpr double kFloor = 1e-8;  // -80 dBFS
  const auto length = static_cast<int64_t>(mono.size());
  const auto meanEnergy = [&](int64_t from, int64_t to) {
    from = std::max<int64_t>(from, 0);
    to = std::min(to, length);
    double sum = 0.0;
    for (int64_t i = from; i < to; ++i)
      sum += static_cast<double>(mono[static_cast<size_t>(i)]) * mono[static_cast<size_t>(i)];
    return to > from ? sum / static_cast<double>(to - from) : 0.0;
  };
  // One-millisecond frames covering the reach either side, none before the signal's start.
  const auto first = static_cast<int64_t>(std::floor((seconds - reach) * 1000.0));
  const auto last = static_cast<int64_t>(std::ceil((seconds + reach) * 1000.0));
  for (int64_t f = std::max<int64_t>(first, 0); f <= last; ++f) {
    // Boundaries are rounded from the exact samples a millisecond, so 44.1 samples at 44100 Hz do
    // not drift.
    const auto start = static_cast<int64_t>(std::llround(static_cast<double>(f) * frame));
    const auto end = static_cast<int64_t>(std::llround(static_cast<double>(f + 1) * frame));
    if (end > length) break;
    const double energy = meanEnergy(start, end);
    // The first millisecond above the floor with at least the rise over the 50 ms before it; near
    // the start the history is clipped, and an empty one gives 0, so any frame above the floor
    // passes.
    if (energy > kFloor && energy >= rise * meanEnergy(start - history, start)) {
      return static_cast<double>(start) / rate;
    }
  }
  return std::nullopt;
}

double EnergyShareAbove(std::span<const float> mono, int rate, double from, double to,
                        double hertz) {
  constexpr size_t kSize = 4096;
  const std::vector<double> window = HannWindow(kSize);
  std::vector<Complex> frame(kSize);
  // Bin b sits at b x rate / 4096 Hz: 1000 Hz at 48000 gives floor(85.33) + 1 = 86, about 1008 Hz.
  const size_t firstBinAbove =
      static_cast<size_t>(std::floor(hertz * kSize / static_cast<double>(rate))) + 1;
  double above = 0.0, total = 0.0;
  // Half-overlapping frames lying wholly inside the span; a span shorter than one frame gives
  // none, and the share is 0.
  for (auto first = static_cast<int64_t>(from * rate);
       first + static_cast<int64_t>(kSize) <= static_cast<int64_t>(to * rate);
       first += static_cast<int64_t>(kSize / 2)) {
    LoadFrame(mono, first, window, frame);
    Transform(frame);
    // DC and the Nyquist bin are left out of both sums.
    for (size_t b = 1; b < kSize / 2; ++b) {
      const double energy = std::norm(frame[b]);
      total += energy;
      if (b >= firstBinAbove) above += energy;
    }
  }
  return total > 0.0 ? above / total : 0.0;
}

}  // namespace soundtrack
