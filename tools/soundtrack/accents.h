// accents.h -- how the soundtrack is heard against the show's fixed times: onsets by
// broadband spectral flux, the accent at a moment, and where a passage's energy lies.
// Works on the mono mix as the show decodes it; used by kv2005-probe-report and the
// soundtrack's tests.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace soundtrack {

inline constexpr double kFluxHopSeconds = 0.005;

// Broadband spectral flux: for 1024-sample Hann frames centred every 5 ms, the mean
// over the bins above DC of the rise in log magnitude (dB, floored at -80 dB) since
// the frame before. Entry k belongs to the frame centred at k x 5 ms.
std::vector<float> SpectralFlux(std::span<const float> mono, int rate);

struct Onset {
  double seconds;
  float strength;  // the flux at its peak, dB per bin
};

// The peaks of the flux: its maxima over 25 ms on either side.
std::vector<Onset> FindOnsets(std::span<const float> flux);

struct Accent {
  bool found = false;   // an onset within the reach of the moment
  double offset = 0.0;  // seconds from the moment to the onset
  float strength = 0.0f;
  int rank = 0;        // 1 for the strongest onset in the surrounding window
  int neighbours = 0;  // onsets in that window, this one included
  // Among the strongest tenth of its neighbours.
  bool Strong() const { return found && rank * 10 <= neighbours; }
};

// The strongest onset within reach (seconds) of the moment, ranked among the onsets
// within window / 2 on either side of the moment.
Accent AccentAt(const std::vector<Onset>& onsets, double seconds, double reach = 0.030,
                double window = 4.0);

// The audible onset of a sound expected at a moment: the start, in seconds, of the
// first 1 ms frame within reach of the moment whose mean energy rises at least
// riseDecibels above the mean energy of the 50 ms before that frame. None when no
// frame there does (or the frame is below -80 dBFS, so that decoder noise after
// silence is not an onset).
std::optional<double> EnergyOnset(std::span<const float> mono, int rate, double seconds,
                                  double reach = 0.030, double riseDecibels = 12.0);

// Share of the energy of [from, to) s that lies above the frequency, from 4096-sample
// Hann frames.
double EnergyShareAbove(std::span<const float> mono, int rate, double from, double to,
                        double hertz);

}  // namespace soundtrack
