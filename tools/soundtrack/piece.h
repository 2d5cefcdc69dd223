// piece.h -- the show's soundtrack as a score: about 140 BPM in A minor, on a tempo map
// pinned to the show's fixed times so that every scene and picture change falls on a
// downbeat with an accent, rendered by our own synthesiser (dsp.h) into a stereo mix.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "show/timeline.h"

namespace soundtrack {

// 140 BPM at 44100 Hz: a sixteenth note is exactly 4725 samples. The tempo map stays
// within a few per cent of it, and the delay and the ducking keep this grid.
inline constexpr double kBeatsPerMinute = 140.0;
inline constexpr int64_t kSixteenth = 4725;
inline constexpr int64_t kBeat = 4 * kSixteenth;

// The show's changes by music time: the invitation text, the cube lattice, the
// pictures and their second picture, the slideshow and its eight picture changes, the
// tunnel. The score pins a downbeat to each.
inline constexpr std::array<double, 14> kShowChanges{
    13.73,
    sceneChanges.cubeLattice,
    sceneChanges.pictures,
    secondPictureChange,
    sceneChanges.slideshow,
    slideChanges[0],
    slideChanges[1],
    slideChanges[2],
    slideChanges[3],
    slideChanges[4],
    slideChanges[5],
    slideChanges[6],
    slideChanges[7],
    sceneChanges.tunnel,
};

struct Span {
  double from, to;  // seconds
};

// Where the kick drives the cube scene's beat probe, at a steady 140 BPM.
inline constexpr Span kCubeDrop{sceneChanges.cubeLattice, sceneChanges.pictures};
// The passages without a beat, where the probe must stay quiet.
inline constexpr std::array<Span, 4> kQuietPassages{
    {{0.0, 13.73},
     {sceneChanges.pictures, sceneChanges.slideshow},
     {100.02, sceneChanges.tunnel},
     {157.74, 172.0}}};
// The full sections: kick, bass, drums and the whole band.
inline constexpr std::array<Span, 3> kFullSections{
    {{sceneChanges.cubeLattice, sceneChanges.pictures},
     {78.02, 100.02},
     {sceneChanges.tunnel, 150.88}}};

struct StereoMix {
  std::vector<float> left, right;
  float deepestReduction = 1.0f;  // the master limiter's lowest gain
  float limitedShare = 0.0f;      // share of the samples it took down by more than 1 dB
};

// The downbeats of the piece's bars, in samples, and where the last bar ends.
std::vector<int64_t> BarStarts();

// Renders the whole piece, peak-normalised to the given ceiling in dBFS, ending on a
// long tail that fades to exact silence.
StereoMix RenderPiece(float ceilingDecibels);

// Sample peak of either channel, and the second at which it occurs.
float Peak(const StereoMix& mix, double* seconds = nullptr);

}  // namespace soundtrack
