// mipmap_chain.cpp -- power-of-two mipmap chains built on the CPU and uploaded
// level by level.
//
// The same pictures as gluBuild2DMipmaps gives (its sizes, its area-averaging box
// filter for the rescale, its 2 x 2 box for each further level), computed as two
// separable passes over whole rows, in loops the compiler turns into vector code.
// On these machines the first touch of fresh pages costs more than the arithmetic,
// so the chain is built in one workspace that every texture reuses.
#include "render/mipmap_chain.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace {

constexpr int kSourceChannels = 3;  // blue, green, red in the bitmap
constexpr int kChannels = 4;        // red, green, blue, alpha in the chain

constexpr size_t RowBytes(int width) {
  return (static_cast<size_t>(width) * kSourceChannels + 3) / 4 * 4;
}
constexpr size_t ChainRowBytes(int width) { return static_cast<size_t>(width) * kChannels; }

// Fixed point of the rescale: a colour value v travels as v x 128 in 16 bits (at
// most 32640), a box's share as a fraction of kShareOne. Products keep their high
// 16 bits, which one vector instruction gives for eight values at once.
constexpr int kValueShift = 7;
constexpr uint32_t kShareOne = 1u << 15;
constexpr uint16_t kOpaque = 255 << kValueShift;

// The high half of a 16 x 16-bit product.
constexpr uint16_t MulHigh(uint16_t a, uint16_t b) {
  return static_cast<uint16_t>((static_cast<uint32_t>(a) * b) >> 16);
}

// The box of each output sample along one axis, with the same number of taps for
// every sample (the widest box's); taps a box does not reach have no share.
struct BoxFilter {
  int taps = 0;
  std::vector<int> first;        // per output sample: the source sample of its first tap
  std::vector<uint16_t> shares;  // per output sample: `taps` shares, adding up to kShareOne
};

// Output sample i covers the source span [i x scale, (i + 1) x scale); each source
// sample has the part of the span it fills.
void MakeBoxFilter(int sourceSize, int outputSize, BoxFilter& filter) {
  const double scale = static_cast<double>(sourceSize) / outputSize;
  int taps = 1;
  for (int out = 0; out < outputSize; ++out) {
    const double start = out * scale;
    const double end = std::min<double>((out + 1) * scale, sourceSize);
    taps = std::max(taps, static_cast<int>(std::ceil(end)) - static_cast<int>(std::floor(start)));
  }
  taps = std::min(taps, sourceSize);
  filter.taps = taps;
  filter.first.resize(static_cast<size_t>(outputSize));
  filter.shares.assign(static_cast<size_t>(outputSize) * taps, 0);
  for (int out = 0; out < outputSize; ++out) {
    const double start = out * scale;
    const double end = std::min<double>((out + 1) * scale, sourceSize);
    // Boxes at the far edge start early enough that all their taps are in the picture.
    const int first = std::min(static_cast<int>(std::floor(start)), sourceSize - taps);
    filter.first[out] = first;
    uint16_t* share = &filter.shares[static_cast<size_t>(out) * taps];
    uint32_t total = 0;
    int largest = 0;
    for (int k = 0; k < taps; ++k) {
      const double cover =
          std::min<double>(end, first + k + 1) - std::max<double>(start, first + k);
      if (cover <= 0.0) continue;
      share[k] = static_cast<uint16_t>(std::lround(cover / scale * kShareOne));
      total += share[k];
      if (share[k] > share[largest]) largest = k;
    }
    // The rounding's leftover (either way) goes to the largest share, so a flat
    // picture stays flat.
    share[largest] = static_cast<uint16_t>(share[largest] + kShareOne - total);
  }
}

// What a texture's chain is built in, kept from texture to texture: only the first
// picture of each size touches fresh pages.
struct Workspace {
  std::unique_ptr<uint32_t[]> pixels;  // level 0, then the levels after it (see Levels)
  size_t pixelCount = 0;
  std::unique_ptr<uint16_t[]> rows;  // line, gathered, sum and spread shares of the rescale
  size_t rowValues = 0;
  BoxFilter across, down;

  // Left uninitialised, as make_unique_for_overwrite would, which the browser build's
  // standard library does not have yet.
  uint32_t* Pixels(size_t count) {
    if (count > pixelCount) {
      pixels.reset(new uint32_t[count]);
      pixelCount = count;
    }
    return pixels.get();
  }
  uint16_t* Rows(size_t values) {
    if (values > rowValues) {
      rows.reset(new uint16_t[values]);
      rowValues = values;
    }
    return rows.get();
  }
};

// One line of `values` colour values: the source rows from `first` on, each times
// its share of the box.
void BoxDown(const uint8_t* first, size_t stride, const uint16_t* shares, int taps, size_t values,
             uint16_t* line) {
  for (size_t i = 0; i < values; ++i) {
    line[i] = MulHigh(static_cast<uint16_t>(first[i] << 8), shares[0]);
  }
  for (int k = 1; k < taps; ++k) {
    if (shares[k] == 0) continue;  // most boxes are narrower than the widest
    const uint8_t* row = first + k * stride;
    for (size_t i = 0; i < values; ++i) {
      line[i] =
          static_cast<uint16_t>(line[i] + MulHigh(static_cast<uint16_t>(row[i] << 8), shares[k]));
    }
  }
}

// One output row of RGBA bytes from a line of BGR values boxed down. For each tap
// the pixels under every output pixel are first gathered into a row of their own
// (whose alpha lanes hold opaque already), so that the sums run over consecutive
// values.
void BoxAcross(const uint16_t* line, const BoxFilter& across, const uint16_t* spreadShares,
               int outWidth, uint16_t* gathered, uint16_t* sum, uint8_t* out) {
  const size_t values = ChainRowBytes(outWidth);
  for (int k = 0; k < across.taps; ++k) {
    for (int x = 0; x < outWidth; ++x) {
      const uint16_t* p = line + static_cast<size_t>(across.first[x] + k) * kSourceChannels;
      uint16_t* g = gathered + static_cast<size_t>(x) * kChannels;
      g[0] = p[2];
      g[1] = p[1];
      g[2] = p[0];
    }
    const uint16_t* shares = spreadShares + k * values;
    if (k == 0) {
      for (size_t i = 0; i < values; ++i) {
        sum[i] = MulHigh(static_cast<uint16_t>(gathered[i] << 1), shares[i]);
      }
    } else {
      for (size_t i = 0; i < values; ++i) {
        sum[i] = static_cast<uint16_t>(sum[i] +
                                       MulHigh(static_cast<uint16_t>(gathered[i] << 1), shares[i]));
      }
    }
  }
  for (size_t i = 0; i < values; ++i) {
    out[i] = static_cast<uint8_t>((sum[i] + (1 << (kValueShift - 1))) >> kValueShift);
  }
}

// Area-averaging rescale of 4-byte-aligned BGR rows to outWidth x outHeight opaque
// RGBA pixels, one output row at a time: the source rows under it boxed down into
// one line, the line boxed across.
void Resample(int width, int height, const uint8_t* rows, int outWidth, int outHeight, uint8_t* out,
              Workspace& work) {
  MakeBoxFilter(width, outWidth, work.across);
  MakeBoxFilter(height, outHeight, work.down);
  const int taps = work.across.taps;
  const size_t lineValues = static_cast<size_t>(width) * kSourceChannels;
  const size_t outValues = ChainRowBytes(outWidth);
  uint16_t* line = work.Rows(lineValues + outValues * (2 + taps));
  uint16_t* gathered = line + lineValues;
  uint16_t* sum = gathered + outValues;
  // The across shares of each tap, one for every channel of every output pixel.
  uint16_t* spreadShares = sum + outValues;
  for (int k = 0; k < taps; ++k) {
    for (int x = 0; x < outWidth; ++x) {
      const uint16_t share = work.across.shares[static_cast<size_t>(x) * taps + k];
      std::fill_n(spreadShares + k * outValues + x * kChannels, kChannels, share);
    }
  }
  for (int x = 0; x < outWidth; ++x) gathered[x * kChannels + 3] = kOpaque;

  const size_t stride = RowBytes(width);
  const int depth = work.down.taps;
  for (int y = 0; y < outHeight; ++y) {
    BoxDown(rows + static_cast<size_t>(work.down.first[y]) * stride, stride,
            &work.down.shares[static_cast<size_t>(y) * depth], depth, lineValues, line);
    BoxAcross(line, work.across, spreadShares, outWidth, gathered, sum, out + y * outValues);
  }
}

// The four 8-bit channels of a pixel as two pairs in 16-bit lanes, so that sums of
// a few pixels never carry from one channel into the next.
constexpr uint32_t kEvenChannels = 0x00FF00FF;
constexpr uint32_t Even(uint32_t pixel) { return pixel & kEvenChannels; }
constexpr uint32_t Odd(uint32_t pixel) { return (pixel >> 8) & kEvenChannels; }

// The next mipmap level: each pixel the rounded mean of the 2 x 2 (or, once a side
// is 1, the 2 x 1) pixels under it, every channel on its own.
void Halve(int width, int height, const uint32_t* source, uint32_t* out) {
  const int outWidth = std::max(1, width / 2);
  const int outHeight = std::max(1, height / 2);
  if (width > 1 && height > 1) {
    constexpr uint32_t kHalf = 0x00020002;
    for (int y = 0; y < outHeight; ++y) {
      const uint32_t* lower = source + static_cast<size_t>(2 * y) * width;
      const uint32_t* upper = lower + width;
      uint32_t* row = out + static_cast<size_t>(y) * outWidth;
      for (int x = 0; x < outWidth; ++x) {
        const uint32_t a = lower[2 * x], b = lower[2 * x + 1];
        const uint32_t c = upper[2 * x], d = upper[2 * x + 1];
        const uint32_t even = (Even(a) + Even(b) + Even(c) + Even(d) + kHalf) >> 2;
        const uint32_t odd = (Odd(a) + Odd(b) + Odd(c) + Odd(d) + kHalf) >> 2;
        row[x] = (even & kEvenChannels) | (odd & kEvenChannels) << 8;
      }
    }
    return;
  }
  // A line of pixels, across or up: pairs of neighbours.
  constexpr uint32_t kHalf = 0x00010001;
  const int count = std::max(outWidth, outHeight);
  for (int x = 0; x < count; ++x) {
    const uint32_t a = source[2 * x], b = source[2 * x + 1];
    const uint32_t even = (Even(a) + Even(b) + kHalf) >> 1;
    const uint32_t odd = (Odd(a) + Odd(b) + kHalf) >> 1;
    out[x] = (even & kEvenChannels) | (odd & kEvenChannels) << 8;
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

  // The levels alternate between two places in the workspace, level 0 and the even
  // levels at its start, the odd levels behind level 0, so that no level is built
  // over the one it is read from. Each is kept as opaque RGBA bytes, the layout Mesa
  // stores GL_RGBA8 in, so each upload is a plain copy; blue-green-red rows would be
  // converted pixel by pixel.
  static Workspace work;
  const size_t levelZeroPixels = static_cast<size_t>(levelWidth) * levelHeight;
  // Level 1 has at most half as many pixels, when one side is already 1.
  uint32_t* const even = work.Pixels(levelZeroPixels + levelZeroPixels / 2 + 1);
  uint32_t* const places[2] = {even, even + levelZeroPixels};
  auto* levelZero = reinterpret_cast<uint8_t*>(places[0]);
  if (levelWidth != width || levelHeight != height) {
    Resample(width, height, rows.data(), levelWidth, levelHeight, levelZero, work);
  } else {
    Expand(width, height, rows.data(), levelZero);
  }

  for (GLint index = 0;; ++index) {
    glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA8, levelWidth, levelHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, places[index % 2]);
    if (levelWidth == 1 && levelHeight == 1) break;
    Halve(levelWidth, levelHeight, places[index % 2], places[(index + 1) % 2]);
    levelWidth = std::max(1, levelWidth / 2);
    levelHeight = std::max(1, levelHeight / 2);
  }
}
