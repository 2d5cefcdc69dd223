// mask.cpp -- blurs and anti-aliased shapes on coverage layers.
#include "mask.h"

#include <algorithm>
#include <cmath>

// Pixel centres sit at half-integer coordinates, so shifting by 0.5 puts the centre of pixel x0 on
// lattice point x0; for example x = 3.5 gives fx = 3, x0 = 3, tx = 0, and the sample reads pixel 3
// alone.
float Mask::Sample(float x, float y) const {
  const float fx = x - 0.5f, fy = y - 0.5f;
  const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  const float tx = fx - float(x0), ty = fy - float(y0);
  auto get = [&](int xi, int yi) {
    // Neighbours outside the mask read as 0, so samples within a pixel of the border fade toward
    // zero rather than repeating the edge pixel.
    return (xi < 0 || yi < 0 || xi >= width || yi >= height) ? 0.0f : At(xi, yi);
  };
  // Interpolates along x on the upper and lower rows, then along y between the two results.
  const float a = get(x0, y0) + (get(x0 + 1, y0) - get(x0, y0)) * tx;
  const float b = get(x0, y0 + 1) + (get(x0 + 1, y0 + 1) - get(x0, y0 + 1)) * tx;
  return a + (b - a) * ty;
}

namespace {

// One box pass along rows (stride 1) or columns (stride width); edges read as 0.
void BoxPass(const std::vector<float>& in, std::vector<float>& out, int count, int length, int step,
             int lineStep, int radius) {
  // Each output is the sum of 2*radius+1 samples divided by that count, even where the window runs
  // past an end, so values sink near the edges.
  const float scale = 1.0f / float(2 * radius + 1);
  for (int line = 0; line < count; ++line) {
    const size_t base = size_t(line) * size_t(lineStep);
    float sum = 0.0f;
    // Primes the running sum with the window for position 0: indices 0 to radius, since those
    // before 0 count as 0.
    for (int i = 0; i <= radius && i < length; ++i) sum += in[base + size_t(i) * size_t(step)];
    // Stores the current window, then slides it by adding index i+radius+1 and dropping index
    // i-radius; with radius 1, out[0] = (in[0]+in[1])/3 and out[1] = (in[0]+in[1]+in[2])/3.
    for (int i = 0; i < length; ++i) {
      out[base + size_t(i) * size_t(step)] = sum * scale;
      const int add = i + radius + 1, drop = i - radius;
      if (add < length) sum += in[base + size_t(add) * size_t(step)];
      if (drop >= 0) sum -= in[base + size_t(drop) * size_t(step)];
    }
  }
}

}  // namespace

Mask Blur(const Mask& source, int radius, int passes) {
  Mask result = source;
  std::vector<float> scratch(result.values.size());
  // The row pass fills scratch and the column pass writes back into result.values, so each later
  // pass starts from the full 2D blur; passes = 0 returns an unchanged copy.
  for (int p = 0; p < passes; ++p) {
    BoxPass(result.values, scratch, result.height, result.width, 1, result.width, radius);
    BoxPass(scratch, result.values, result.width, result.height, result.width, 1, radius);
  }
  return result;
}

Mask Dilate(const Mask& source, float radius) {
  // Rounding up keeps fractional radii whole: radius 1.5 scans dx and dy from -2 to 2.
  const int reach = int(std::ceil(radius));
  Mask result(source.width, source.height);
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      float most = 0.0f;
      for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
          const int sx = x + dx, sy = y + dy;
          if (sx < 0 || sy < 0 || sx >= source.width || sy >= source.height) continue;
          // A neighbour on the rim of the disc counts by the part of it the disc covers, so
          // the grown edge stays anti-aliased.
          const float distance = std::hypot(float(dx), float(dy));
          // With radius 1.5, a diagonal neighbour at distance 1.41 counts with weight 0.59, and
          // one at distance 2 counts with weight 0.
          const float reachCover = std::clamp(radius + 0.5f - distance, 0.0f, 1.0f);
          most = std::max(most, source.At(sx, sy) * reachCover);
        }
      result.At(x, y) = most;
    }
  return result;
}

// Shrinking coverage is growing the uncovered part, so the mask is inverted, dilated with the same
// rim weighting, and inverted back; neighbours past the border are skipped in Dilate, so the
// border itself does not erode the shape.
Mask Erode(const Mask& source, float radius) {
  Mask inverse = source;
  for (float& v : inverse.values) v = 1.0f - v;
  Mask result = Dilate(inverse, radius);
  for (float& v : result.values) v = 1.0f - v;
  return result;
}

// The scan box reaches radius+1 around the centre, clipped to the mask, which covers every pixel
// that can get any coverage.
void FillDisc(Mask& mask, float cx, float cy, float radius, float value) {
  const int x0 = std::max(0, int(cx - radius - 1)),
            x1 = std::min(mask.width - 1, int(cx + radius + 1));
  const int y0 = std::max(0, int(cy - radius - 1)),
            y1 = std::min(mask.height - 1, int(cy + radius + 1));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
      // Coverage ramps over one pixel across the edge: a centre at distance radius gets 0.5, at
      // radius-0.5 it gets 1, and at radius+0.5 it gets 0.
      const float cover = std::clamp(radius - d + 0.5f, 0.0f, 1.0f);
      mask.At(x, y) = std::min(1.0f, mask.At(x, y) + cover * value);
    }
}

void FillRect(Mask& mask, float x0, float y0, float x1, float y1, float value) {
  for (int y = std::max(0, int(y0)); y <= std::min(mask.height - 1, int(y1)); ++y)
    for (int x = std::max(0, int(x0)); x <= std::min(mask.width - 1, int(x1)); ++x) {
      // Per axis, the coverage is the overlap of the pixel span [x, x+1] with [x0, x1]; with x0 =
      // 2.25, pixel 2 gets 0.75, and the product of both axes is the covered area.
      const float cx =
          std::clamp(std::min(float(x) + 1.0f, x1) - std::max(float(x), x0), 0.0f, 1.0f);
      const float cy =
          std::clamp(std::min(float(y) + 1.0f, y1) - std::max(float(y), y0), 0.0f, 1.0f);
      mask.At(x, y) = std::min(1.0f, mask.At(x, y) + cx * cy * value);
    }
}
