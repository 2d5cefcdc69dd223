// piece.h -- the show's soundtrack as a score: 140 BPM in A minor, laid out in bars so
// that its sections turn where the show's scenes turn, and rendered by our own
// synthesiser (dsp.h) into a stereo mix.
#pragma once

#include <cstdint>
#include <vector>

namespace soundtrack {

inline constexpr double kBeatsPerMinute = 140.0;
// At 140 BPM and 44100 Hz a sixteenth note is exactly 4725 samples.
inline constexpr int64_t kSixteenth = 4725;
inline constexpr int64_t kBeat = 4 * kSixteenth;
inline constexpr int64_t kBar = 4 * kBeat;  // 1.7143 s
inline constexpr int kBars = 88;            // 150.86 s

struct StereoMix {
  std::vector<float> left, right;
  float deepestReduction = 1.0f;  // the master limiter's lowest gain
  float limitedShare = 0.0f;      // share of the samples it took down by more than 1 dB
};

// Renders the whole piece, peak-normalised to the given ceiling in dBFS, with a
// clean fade at the very end.
StereoMix RenderPiece(float ceilingDecibels);

// Sample peak of either channel, and the second at which it occurs.
float Peak(const StereoMix& mix, double* seconds = nullptr);

}  // namespace soundtrack
