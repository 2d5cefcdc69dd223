// mipmap_chain.cpp -- power-of-two mipmap chains built on the CPU and uploaded
// level by level.
//
// The same pictures as gluBuild2DMipmaps gives (its sizes, its area-averaging box
// filter for the rescale, its 2 x 2 box for each further level), computed as two
// separable passes in fixed point instead of GLU's per-pixel floating-point boxes.
// Little memory is touched: on these machines fresh pages cost more than the arithmetic.
#include "render/mipmap_chain.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kComponents = 3;           // blue, green, red in the bitmap
constexpr int kChainComponents = 4;      // red, green, blue, alpha in the chain
constexpr uint32_t kWeightOne = 1 << 14;  // one full source pixel in a box
constexpr int kHorizontalShift = 8;      // first-pass sums kept at 6 fractional bits

constexpr size_t RowBytes(int width) { return (static_cast<size_t>(width) * kComponents + 3) / 4 * 4; }
constexpr size_t ChainRowBytes(int width) { return static_cast<size_t>(width) * kChainComponents; }

// The source pixels each output pixel's box covers along one axis, with the share
// of the box each one fills; the shares of one box add up to exactly kWeightOne.
struct BoxTaps {
  std::vector<uint32_t> first;   // per output pixel: index of its first tap
  std::vector<uint32_t> count;   // per output pixel: number of taps
  std::vector<uint32_t> source;  // per tap: source pixel
  std::vector<uint32_t> weight;  // per tap: share of the box, out of kWeightOne
};

BoxTaps MakeBoxTaps(int sourceSize, int outputSize) {
  BoxTaps taps;
  taps.first.resize(outputSize);
  taps.count.resize(outputSize);
  const double scale = static_cast<double>(sourceSize) / outputSize;
  for (int out = 0; out < outputSize; ++out) {
    const double start = out * scale;
    const double end = std::min<double>((out + 1) * scale, sourceSize);
    taps.first[out] = static_cast<uint32_t>(taps.source.size());
    uint32_t total = 0;
    size_t largest = taps.source.size();
    for (int s = static_cast<int>(std::floor(start)); s < sourceSize && s < end; ++s) {
      const double cover = std::min<double>(end, s + 1) - std::max<double>(start, s);
      const auto w = static_cast<uint32_t>(std::lround(cover / scale * kWeightOne));
      if (w == 0) continue;
      if (taps.source.size() == largest || w > taps.weight[largest]) largest = taps.source.size();
      taps.source.push_back(static_cast<uint32_t>(s));
      taps.weight.push_back(w);
      total += w;
    }
    if (total == 0) {
      // A box so wide that no pixel's share survives the rounding: its first pixel.
      taps.source.push_back(static_cast<uint32_t>(std::min<double>(std::floor(start), sourceSize - 1)));
      taps.weight.push_back(0);
    }
    // Rounding leftovers (either way) go to the largest share, so a flat picture
    // stays flat; unsigned wrap-around makes a negative leftover come out right.
    taps.weight[largest] += kWeightOne - total;
    taps.count[out] = static_cast<uint32_t>(taps.source.size()) - taps.first[out];
  }
  return taps;
}

// One source row boxed across to the output width, at 6 fractional bits.
void BoxRowAcross(const uint8_t* row, const BoxTaps& across, int outWidth, uint16_t* line) {
  constexpr uint32_t half = 1u << (kHorizontalShift - 1);
  const uint32_t* source = across.source.data();
  const uint32_t* weight = across.weight.data();
  uint32_t t = 0;
  for (int x = 0; x < outWidth; ++x) {
    uint32_t blue = half, green = half, red = half;
    for (const uint32_t end = t + across.count[x]; t < end; ++t) {
      const uint8_t* p = row + source[t] * kComponents;
      const uint32_t w = weight[t];
      blue += p[0] * w;
      green += p[1] * w;
      red += p[2] * w;
    }
    line[x * kComponents] = static_cast<uint16_t>(blue >> kHorizontalShift);
    line[x * kComponents + 1] = static_cast<uint16_t>(green >> kHorizontalShift);
    line[x * kComponents + 2] = static_cast<uint16_t>(red >> kHorizontalShift);
  }
}

// Area-averaging rescale of 4-byte-aligned BGR rows to outWidth x outHeight opaque
// RGBA pixels. The output rows are made in order from the few source rows under
// each, boxed across once each and kept in a small ring, so little memory is touched.
void Resample(int width, int height, const uint8_t* source, int outWidth, int outHeight,
              uint8_t* out) {
  const BoxTaps across = MakeBoxTaps(width, outWidth);
  const BoxTaps down = MakeBoxTaps(height, outHeight);
  const size_t sourceStride = RowBytes(width);
  const size_t lineValues = static_cast<size_t>(outWidth) * kComponents;

  // The source rows of one output row are consecutive and never go back, so a
  // ring as long as the longest box holds every row still needed.
  const uint32_t ringRows = *std::max_element(down.count.begin(), down.count.end());
  std::vector<uint16_t> ring(ringRows * lineValues);
  std::vector<uint32_t> sum(lineValues);
  uint32_t nextSourceRow = 0;

  constexpr int kVerticalShift = 14 + 14 - kHorizontalShift;
  for (int y = 0; y < outHeight; ++y) {
    std::fill(sum.begin(), sum.end(), 0u);
    const uint32_t end = down.first[y] + down.count[y];
    for (uint32_t t = down.first[y]; t < end; ++t) {
      const uint32_t s = down.source[t];
      for (; nextSourceRow <= s; ++nextSourceRow) {
        BoxRowAcross(source + nextSourceRow * sourceStride, across, outWidth,
                     &ring[(nextSourceRow % ringRows) * lineValues]);
      }
      const uint16_t* line = &ring[(s % ringRows) * lineValues];
      const uint32_t w = down.weight[t];
      for (size_t i = 0; i < lineValues; ++i) sum[i] += line[i] * w;
    }
    uint8_t* row = out + y * ChainRowBytes(outWidth);
    for (int x = 0; x < outWidth; ++x) {
      for (int c = 0; c < kComponents; ++c) {
        const uint32_t v = sum[x * kComponents + c];
        row[x * kChainComponents + 2 - c] =  // blue, green, red to red, green, blue
            static_cast<uint8_t>(std::min<uint32_t>(255, (v + (1u << (kVerticalShift - 1))) >> kVerticalShift));
      }
      row[x * kChainComponents + 3] = 255;
    }
  }
}

// The next mipmap level: each pixel the rounded mean of the 2 x 2 (or, once a side
// is 1, the 2 x 1) pixels under it. `out` may be `source`: every pixel is written
// behind the pixels still to be read.
void Halve(int width, int height, const uint8_t* source, uint8_t* out) {
  const int outWidth = std::max(1, width / 2);
  const int outHeight = std::max(1, height / 2);
  const size_t sourceStride = ChainRowBytes(width);
  const size_t outValues = ChainRowBytes(outWidth);
  constexpr int n = kChainComponents;
  if (width > 1 && height > 1) {
    for (int y = 0; y < outHeight; ++y) {
      const uint8_t* lower = source + static_cast<size_t>(2 * y) * sourceStride;
      const uint8_t* upper = lower + sourceStride;
      uint8_t* row = out + y * outValues;
      for (size_t x = 0; x < outValues; x += n) {
        const size_t i = 2 * x;
        for (int c = 0; c < n; ++c) {
          row[x + c] = static_cast<uint8_t>(
              (lower[i + c] + lower[i + n + c] + upper[i + c] + upper[i + n + c] + 2) >> 2);
        }
      }
    }
    return;
  }
  // A line of pixels, across or up: pairs of neighbours.
  const size_t count = static_cast<size_t>(std::max(outWidth, outHeight));
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* p = source + 2 * k * n;
    for (int c = 0; c < n; ++c) out[k * n + c] = static_cast<uint8_t>((p[c] + p[n + c] + 1) >> 1);
  }
}

// Bitmap rows to opaque RGBA pixels, as they are.
void Expand(int width, int height, const uint8_t* source, uint8_t* out) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = source + y * RowBytes(width);
    uint8_t* to = out + y * ChainRowBytes(width);
    for (int x = 0; x < width; ++x) {
      to[x * 4] = row[x * 3 + 2];
      to[x * 4 + 1] = row[x * 3 + 1];
      to[x * 4 + 2] = row[x * 3];
      to[x * 4 + 3] = 255;
    }
  }
}

}  // namespace

void BuildMipmapChainBgr(int width, int height, std::span<const uint8_t> rows) {
  int levelWidth = NearestPowerOfTwo(width);
  int levelHeight = NearestPowerOfTwo(height);
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  while (largest > 0 && (levelWidth > largest || levelHeight > largest)) {
    levelWidth = std::max(1, levelWidth / 2);
    levelHeight = std::max(1, levelHeight / 2);
  }

  // One buffer for level 0 and, halved in place, every level after it. The chain is
  // kept as opaque RGBA bytes, the layout Mesa stores GL_RGBA8 in, so each upload
  // is a plain copy; blue-green-red rows would be converted pixel by pixel.
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(ChainRowBytes(levelWidth) * levelHeight);
  if (levelWidth != width || levelHeight != height) {
    Resample(width, height, rows.data(), levelWidth, levelHeight, buffer.get());
  } else {
    Expand(width, height, rows.data(), buffer.get());
  }

  for (GLint index = 0;; ++index) {
    glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA8, levelWidth, levelHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, buffer.get());
    if (levelWidth == 1 && levelHeight == 1) break;
    Halve(levelWidth, levelHeight, buffer.get(), buffer.get());
    levelWidth = std::max(1, levelWidth / 2);
    levelHeight = std::max(1, levelHeight / 2);
  }
}
