// image_compare.h -- compares a drawn frame with its reference, with a tolerance that
// absorbs rounding in the renderer but not a wrong colour, a missing overlay or a
// flipped picture.
#pragma once

#include "tools/capture/png_file.h"

namespace visual {

struct Tolerance {
  // A pixel differs when one of its channels is off by more than this.
  int channelDifference = 6;
  // The frame matches while no more than this share of its pixels differ.
  double differingShare = 0.01;
};

struct Difference {
  bool sameSize = false;
  double differingShare = 1.0;  // of all pixels
  int largestChannelDifference = 255;
};

Difference CompareImages(const capture::RgbImage& drawn, const capture::RgbImage& reference,
                         const Tolerance& tolerance);
bool Matches(const Difference& difference, const Tolerance& tolerance);

// Whether swapping red and blue would change more pixels than the tolerance allows.
bool HasColour(const capture::RgbImage& image, const Tolerance& tolerance);

// Distortions that a comparison must catch.
capture::RgbImage FlippedUpsideDown(const capture::RgbImage& image);
capture::RgbImage MirroredLeftRight(const capture::RgbImage& image);
capture::RgbImage RedAndBlueSwapped(const capture::RgbImage& image);
// Each channel moved by up to `amount` in a fixed pattern, as rounding would.
capture::RgbImage Jittered(const capture::RgbImage& image, int amount);

}  // namespace visual
