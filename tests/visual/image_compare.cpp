// image_compare.cpp -- per-pixel threshold plus a cap on the share of differing pixels.
#include "tests/visual/image_compare.h"

#include <algorithm>
#include <cstdlib>

namespace visual {

using capture::RgbImage;

Difference CompareImages(const RgbImage& drawn, const RgbImage& reference,
                         const Tolerance& tolerance) {
  Difference difference;
  // A size mismatch or an empty image keeps the defaults: sameSize false, share 1.0 and largest
  // 255, so Matches rejects it.
  if (drawn.width != reference.width || drawn.height != reference.height ||
      drawn.pixels.size() != reference.pixels.size() || drawn.pixels.empty()) {
    return difference;
  }
  difference.sameSize = true;
  // This resets the default of 255 before the maximum is taken.
  difference.largestChannelDifference = 0;
  size_t differing = 0;
  for (size_t i = 0; i < drawn.pixels.size(); i += 3) {
    int largest = 0;
    for (size_t c = 0; c < 3; ++c) {
      largest = std::max(largest, std::abs(drawn.pixels[i + c] - reference.pixels[i + c]));
    }
    difference.largestChannelDifference = std::max(difference.largestChannelDifference, largest);
    // With the default threshold of 6, a pixel off by (7, 0, 2) counts as differing, and one off
    // by (6, 6, 6) does not.
    if (largest > tolerance.channelDifference) ++differing;
  }
  // The share is taken over pixels, not bytes. For example, 10 differing pixels out of 1000 gives
  // 0.01, which still passes the default tolerance.
  difference.differingShare =
      static_cast<double>(differing) / static_cast<double>(drawn.pixels.size() / 3);
  return difference;
}

bool Matches(const Difference& difference, const Tolerance& tolerance) {
  return difference.sameSize && difference.differingShare <= tolerance.differingShare;
}

bool HasColour(const RgbImage& image, const Tolerance& tolerance) {
  // A grey image, or any image whose red and blue channels agree within the tolerance, matches its
  // own swap and so has no colour.
  return !Matches(CompareImages(RedAndBlueSwapped(image), image, tolerance), tolerance);
}

RgbImage FlippedUpsideDown(const RgbImage& image) {
  RgbImage flipped = image;
  const size_t stride = static_cast<size_t>(image.width) * 3;
  // Row y of the source is copied to row height − 1 − y, one whole stride of width × 3 bytes at a
  // time.
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(
        image.pixels.begin() + static_cast<std::ptrdiff_t>(stride * y), stride,
        flipped.pixels.begin() + static_cast<std::ptrdiff_t>(stride * (image.height - 1 - y)));
  }
  return flipped;
}

RgbImage MirroredLeftRight(const RgbImage& image) {
  RgbImage mirrored = image;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const size_t from = (static_cast<size_t>(y) * image.width + x) * 3;
      const size_t to = (static_cast<size_t>(y) * image.width + (image.width - 1 - x)) * 3;
      std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(from), 3,
                  mirrored.pixels.begin() + static_cast<std::ptrdiff_t>(to));
    }
  }
  return mirrored;
}

RgbImage RedAndBlueSwapped(const RgbImage& image) {
  RgbImage swapped = image;
  for (size_t i = 0; i < swapped.pixels.size(); i += 3) {
    std::swap(swapped.pixels[i], swapped.pixels[i + 2]);
  }
  return swapped;
}

RgbImage Jittered(const RgbImage& image, int amount) {
  RgbImage jittered = image;
  for (size_t i = 0; i < jittered.pixels.size(); ++i) {
    // The step lies in [−amount, amount]. For example, with amount 2, byte 0 gives 0 − 2 = −2 and
    // byte 1 gives 7919 mod 5 − 2 = 2. With amount 0 the step is always 0.
    const int step = static_cast<int>(i * 7919 % static_cast<size_t>(2 * amount + 1)) - amount;
    jittered.pixels[i] = static_cast<uint8_t>(std::clamp(jittered.pixels[i] + step, 0, 255));
  }
  return jittered;
}

}  // namespace visual
