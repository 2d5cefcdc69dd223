// paint_abstract.cpp -- the machine and abstract pictures: circuit board, fractal fire, chrome
// spheres, reef cells, nebula.
#include <algorithm>
#include <array>
#include <cmath>

#include "noise.h"
#include "paint.h"
#include "painters.h"
#include "text.h"
#include "vec3.h"

void PaintCircuitBoard203(Image& image) {
  // A close look at a machine: green board, gold traces routed on a grid, a chip with its print.
  const float w = float(image.width), h = float(image.height);
  // The layers are laid in order in the Fill below: traces, then pads over them, then chips, then
  // the print.
  Mask traces(image.width, image.height), pads(image.width, image.height),
      chips(image.width, image.height);
  constexpr float cell = 16.0f;
  for (int i = 0; i < 70; ++i) {
    // Each trace walks the grid in straight runs, turning by 45 or 90 degrees.
    float x = std::floor(HashUnit(i, 0, 2031u) * w / cell) * cell,
          y = std::floor(HashUnit(i, 1, 2031u) * h / cell) * cell;
    // dir indexes the two step tables below; since row 0 is the top, dir 2 (0, 1) runs down the
    // picture.
    int dir = int(HashUnit(i, 2, 2031u) * 8.0f);
    FillDisc(pads, x, y, 5.0f);
    for (int run = 0; run < 4; ++run) {
      const int steps = 2 + int(HashUnit(i, 10 + run, 2032u) * 8.0f);
      const float dx = std::array<float, 8>{1, 1, 0, -1, -1, -1, 0, 1}[size_t(dir)];
      const float dy = std::array<float, 8>{0, 1, 1, 1, 0, -1, -1, -1}[size_t(dir)];
      // A run moves steps cells in eighth-cell moves of 2 pixels, each stamping a disc of radius
      // 2.2, so the stamps overlap into a solid line.
      for (int s = 0; s < steps * 8; ++s) {
        x += dx * cell / 8.0f;
        y += dy * cell / 8.0f;
        FillDisc(traces, x, y, 2.2f);
      }
      // Adding 1 or 7, modulo 8, moves one entry forward or back in the direction tables.
      dir = (dir + (HashUnit(i, 20 + run, 2033u) < 0.5f ? 1 : 7)) % 8;
    }
    FillDisc(pads, x, y, 5.0f);
  }
  const float cx0 = 0.3f * w, cy0 = 0.32f * h, cx1 = 0.7f * w, cy1 = 0.68f * h;
  for (int p = 0; p < 14; ++p) {
    // Pins are spread so the first sits 14 pixels inside cx0 and the 14th sits 14 pixels inside
    // cx1; each is a 6-pixel strip reaching 14 pixels past the chip, and the chip laid over them
    // leaves only the ends showing.
    const float t = cx0 + 14.0f + float(p) * (cx1 - cx0 - 28.0f) / 13.0f;
    FillRect(pads, t - 3.0f, cy0 - 14.0f, t + 3.0f, cy1 + 14.0f);
  }
  FillRect(chips, cx0, cy0, cx1, cy1);
  Mask print(image.width, image.height);
  DrawText(print, {Face::MonoBold, 30.0f, 1.0f, 2.0f}, "KV-2005", 0.5f * w, 0.5f * h + 4.0f, 0.5f);
  DrawText(print, {Face::Sans, 13.0f, 1.0f, 1.0f}, "PARTY PROCESSOR  \u00b7  8 BIT", 0.5f * w,
           0.5f * h + 30.0f, 0.5f);
  // The shadow is sampled at (x-8, y-10), so it falls below and to the right of the chip.
  const Mask shadow = Blur(chips, 6);
  Fill(image, [&](float x, float y) {
    const float fibre = 0.5f + 0.5f * Fbm(x / w * 30.0f, y / h * 30.0f, 3, 2034u);
    Rgb board = Mix(Hex(0x0c3a1c), Hex(0x145a2a), fibre) *
                (1.0f - 0.5f * shadow.Sample(x - 8.0f, y - 10.0f));
    const int px = int(x), py = int(y);
    const float glint = 0.6f + 0.4f * std::sin((x + y) * 0.02f);
    board = Mix(board, Mix(Hex(0x2a8a40), Hex(0x8ae070), 0.3f * glint), traces.At(px, py) * 0.85f);
    board = Mix(board, Hex(0xe8c060) * glint, pads.At(px, py));
    board = Mix(board, Mix(Hex(0x141418), Hex(0x2a2a30), y / h), chips.At(px, py));
    return Mix(board, Hex(0xd8d8d0), print.At(px, py) * 0.9f);
  });
  Vignette(image, 0.45f);
  Grain(image, 0.02f, 2035u);
}

void PaintFractalFire206(Image& image) {
  // A Julia set in flame colours, smooth iteration count against a smouldering background.
  const float w = float(image.width), h = float(image.height);
  Fill(image, [&](float x, float y) {
    // Both axes are scaled by the height, so 2.6 units span the image's height at any aspect
    // ratio.
    float zr = (x - 0.5f * w) / h * 2.6f, zi = (y - 0.5f * h) / h * 2.6f;
    const float cr = -0.74543f, ci = 0.11301f;
    int n = 0;
    float trap = 1e9f;
    // The bailout at |z|² = 256 keeps the smooth count accurate; trap records how near the orbit
    // passes to the axes.
    for (; n < 200 && zr * zr + zi * zi < 256.0f; ++n) {
      const float t = zr * zr - zi * zi + cr;
      zi = 2.0f * zr * zi + ci;
      zr = t;
      trap = std::fmin(trap, std::fabs(zr * zi));
    }
    // Points that never escape within 200 steps stay dark, with a glow that grows as the orbit
    // came closer to an axis.
    if (n == 200) return Hex(0x100202) + Hex(0xff6020) * (0.3f * Clamp01(0.05f / (trap + 0.05f)));
    // The fractional iteration count removes the bands that a whole count would leave between
    // escape times.
    const float smooth = float(n) + 1.0f - std::log2(std::log2(zr * zr + zi * zi) * 0.5f);
    // A count of 60 reaches the top of the ramp, and the power of 0.6 lifts the low counts.
    const float v = std::pow(Clamp01(smooth / 60.0f), 0.6f);
    return Ramp({{0.0f, Hex(0x050000)},
                 {0.35f, Hex(0x701008)},
                 {0.6f, Hex(0xe04010)},
                 {0.8f, Hex(0xffb030)},
                 {1.0f, Hex(0xfff8e0)}},
                v);
  });
  Vignette(image, 0.3f);
}

namespace {

struct Sphere {
  Vec3 center;
  float radius;
  Rgb color;
  // mirror is the blend weight given to the reflected colour.
  float mirror;
};

constexpr std::array<Sphere, 5> spheres = {{
    {{0.0f, 1.0f, 6.0f}, 1.0f, {0.9f, 0.9f, 0.95f}, 0.85f},
    {{-2.1f, 0.7f, 7.0f}, 0.7f, {1.0f, 0.3f, 0.2f}, 0.35f},
    {{2.0f, 0.8f, 7.5f}, 0.8f, {0.25f, 0.5f, 1.0f}, 0.35f},
    {{-0.9f, 0.35f, 4.4f}, 0.35f, {1.0f, 0.8f, 0.2f}, 0.5f},
    {{1.0f, 0.4f, 4.6f}, 0.4f, {0.9f, 0.9f, 0.95f}, 0.9f},
}};
const Vec3 lightDir = Normalize({-0.5f, 0.8f, -0.4f});

// Nearest hit of a ray: sphere index, or -1 for the floor, -2 for nothing.
int Trace(Vec3 origin, Vec3 dir, float& distance) {
  int hit = -2;
  distance = 1e9f;
  for (size_t i = 0; i < spheres.size(); ++i) {
    const Vec3 oc = origin - spheres[i].center;
    // dir must be unit length, so the hits solve t² + 2bt + c = 0; only the nearer root is taken,
    // and only beyond 1e-3, so a ray leaving a surface does not hit it again at once.
    const float b = Dot(oc, dir), c = Dot(oc, oc) - spheres[i].radius * spheres[i].radius;
    const float disc = b * b - c;
    if (disc < 0.0f) continue;
    const float t = -b - std::sqrt(disc);
    if (t > 1e-3f && t < distance) {
      distance = t;
      hit = int(i);
    }
  }
  // The floor is the plane y = 0, and only rays heading down can reach it.
  if (dir.y < 0.0f) {
    const float t = -origin.y / dir.y;
    if (t > 1e-3f && t < distance) {
      distance = t;
      hit = -1;
    }
  }
  return hit;
}

Rgb Sky(Vec3 dir) {
  return Ramp({{-0.1f, Hex(0xffd8a0)}, {0.15f, Hex(0x8ab8e8)}, {1.0f, Hex(0x203a80)}}, dir.y);
}

Rgb Shade(Vec3 origin, Vec3 dir, int depth) {
  float distance;
  const int hit = Trace(origin, dir, distance);
  if (hit == -2) return Sky(dir);
  const Vec3 point = origin + dir * distance;
  const Vec3 normal =
      hit >= 0 ? Normalize(point - spheres[size_t(hit)].center) : Vec3{0.0f, 1.0f, 0.0f};
  float blocked;
  // The origin is nudged off the surface so the shadow ray does not hit its own start; any hit
  // toward the light means shadow.
  const bool shadow = Trace(point + normal * 1e-3f, lightDir, blocked) != -2;
  const float diffuse = shadow ? 0.0f : std::fmax(0.0f, Dot(normal, lightDir));
  Rgb base;
  float mirror;
  if (hit >= 0) {
    base = spheres[size_t(hit)].color;
    mirror = spheres[size_t(hit)].mirror;
  } else {
    const bool check = (int(std::floor(point.x)) + int(std::floor(point.z))) & 1;
    base = check ? Hex(0xe8e4dc) : Hex(0x802830);
    mirror = 0.25f;
  }
  // Shaded areas keep 20% of the base colour as ambient light.
  Rgb color = base * (0.2f + 0.8f * diffuse);
  const Vec3 reflected = Reflect(dir, normal);
  // The power of 60 narrows the highlight to a small spot.
  if (!shadow) color = color + Grey(std::pow(std::fmax(0.0f, Dot(reflected, lightDir)), 60.0f));
  // Recursion stops after depth 3; sphere reflections are tinted by the sphere's colour, and floor
  // reflections are not.
  if (depth < 3)
    color = Mix(
        color, Shade(point + normal * 1e-3f, reflected, depth + 1) * (hit >= 0 ? base : Grey(1.0f)),
        mirror);
  // Only the floor takes haze, which grows with distance: at 50 units it is about 0.63 toward the
  // horizon colour.
  const float haze = hit == -1 ? 1.0f - std::exp(-distance * 0.02f) : 0.0f;
  return Mix(color, Sky({dir.x, 0.0f, dir.z}), haze);
}

}  // namespace

void PaintChromeSpheres210(Image& image) {
  // The ray tracer every demo coder writes once: chrome and glass-coloured balls on a chessboard.
  const float w = float(image.width), h = float(image.height);
  const Vec3 eye{0.0f, 1.6f, 0.0f};
  Fill(image, [&](float x, float y) {
    Rgb sum;
    for (int s = 0; s < 4; ++s) {
      // Four samples at ±0.25 pixel in each axis give 2x2 supersampling: s = 0 is (-, -) and s = 3
      // is (+, +).
      const float sx = x + 0.25f * float(s % 2 * 2 - 1), sy = y + 0.25f * float(s / 2 * 2 - 1);
      // Screen y is negated because rows run downward; -0.18 tilts the view down, and z = 1.2 sets
      // the field of view.
      const Vec3 dir = Normalize({(sx - 0.5f * w) / h, -(sy - 0.5f * h) / h - 0.18f, 1.2f});
      sum = sum + Shade(eye, dir, 0);
    }
    return sum * 0.25f;
  });
  Vignette(image, 0.3f);
}

void PaintReefCells211(Image& image) {
  // Under the sea by the harbour: a reef of glossy cells lit by wavering caustics.
  const float w = float(image.width), h = float(image.height);
  Fill(image, [&](float x, float y) {
    // Both axes are scaled by the height, so the cells stay round, about 7 per image height.
    const float u = x / h * 7.0f, v = y / h * 7.0f;
    const float warp = 0.35f * Fbm(u * 0.3f, v * 0.3f, 3, 2111u);
    const CellSample cell = Cellular(u + warp, v - warp, 2112u);
    // The gap between the second and nearest distances is zero on a cell border, so body darkens
    // the seams.
    const float edge = cell.second - cell.nearest;
    const float body = Smoothstep(0.0f, 0.25f, edge);
    // The low byte of the cell's hash picks its colour, which is the same all over the cell.
    const float kind = float(cell.id & 0xFF) / 255.0f;
    Rgb c = Ramp({{0.0f, Hex(0x0a5a6a)},
                  {0.7f, Hex(0x1aa0a0)},
                  {0.85f, Hex(0xd04a8a)},
                  {1.0f, Hex(0xff9a60)}},
                 kind);
    c = c * (0.25f + 0.75f * body) * (1.0f - 0.55f * cell.nearest);
    c = c + Grey(0.5f * std::pow(Clamp01(1.0f - cell.nearest * 2.2f), 8.0f));  // gloss
    const float caustic =
        std::pow(1.0f - std::fabs(GradientNoise(x / w * 9.0f, y / h * 7.0f, 2113u)), 12.0f);
    // The light falls from 1 at the top to 0.35 at the bottom, and the rest is made up by deep
    // blue.
    const float depthFade = 0.35f + 0.65f * (1.0f - y / h);
    return (c + Hex(0x80ffe8) * (0.35f * caustic)) * depthFade + Hex(0x001828) * (1.0f - depthFade);
  });
  Vignette(image, 0.4f);
  Grain(image, 0.02f, 2114u);
}

void PaintNebula106(Image& image) {
  // Deep space: a coloured gas cloud, stars, and a ringless planet lit from the cloud's side.
  const float w = float(image.width), h = float(image.height);
  Fill(image, [&](float x, float y) {
    const float u = x / w * 3.0f, v = y / h * 2.25f;
    // The first sum shifts the coordinates of the second, which curls the gas.
    const float warp = Fbm(u, v, 4, 1061u);
    const float gas = Clamp01(0.5f + 0.9f * Fbm(u + warp, v - warp, 6, 1062u));
    const float dust = Smoothstep(0.45f, 0.8f, 0.5f + 0.5f * Ridged(u * 1.5f, v * 1.5f, 5, 1063u));
    Rgb c = Ramp({{0.0f, Hex(0x000004)},
                  {0.45f, Hex(0x1a0a3a)},
                  {0.7f, Hex(0x9a2a7a)},
                  {0.9f, Hex(0xff8a5a)},
                  {1.0f, Hex(0xfff0d0)}},
                 gas * 1.1f);
    c = c + Hex(0x2050c0) * (0.3f * Clamp01(0.5f - warp));
    return c * (1.0f - 0.6f * dust);
  });
  Stars(image, 900, h, 0.9f, 106u);
  // The planet sits low on the left with a radius of 0.32 of the height; the parts beyond the
  // image are never visited.
  const float px = 0.2f * w, py = 0.82f * h, radius = 0.32f * h;
  const Vec3 light = Normalize({0.8f, -0.5f, 0.35f});
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // dx and dy are measured in planet radii from its centre.
      const float dx = (float(x) + 0.5f - px) / radius, dy = (float(y) + 0.5f - py) / radius;
      const float r2 = dx * dx + dy * dy;
      // Pixels beyond about 1.07 radii are skipped, where the rim glow is negligible.
      if (r2 > 1.15f) continue;
      // The rim glow peaks at one radius with a width of about 1/18 of a radius, and it shows only
      // on the side where dx*0.8 - dy*0.5 + 0.3 is positive.
      const float rim = std::exp(-std::pow((std::sqrt(r2) - 1.0f) * 18.0f, 2.0f)) *
                        Clamp01(dx * 0.8f - dy * 0.5f + 0.3f);
      Rgb c = image.At(x, y) + Hex(0x60a0ff) * (0.8f * rim);
      if (r2 <= 1.0f) {
        // The normal is rebuilt from the disc position, with z pointing out of the picture.
        const Vec3 n{dx, dy, std::sqrt(1.0f - r2)};
        const float lit = Clamp01(Dot(n, Vec3{light.x, light.y, light.z}));
        const float bands = 0.5f + 0.5f * Fbm(n.x * 2.0f, (n.y + 0.2f * n.x) * 12.0f, 4, 1064u);
        const Rgb surface = Mix(Hex(0x3a2a40), Hex(0xc0a090), bands);
        // Scaling by the radius in pixels turns the blend into a one-pixel ramp at the limb.
        const float edge = Clamp01((1.0f - std::sqrt(r2)) * radius);  // anti-aliased limb
        // The lit surface gets a blue haze that grows toward the limb as (1 - n.z)^3.
        c = Mix(c,
                surface * (0.02f + lit) + Hex(0x3060c0) * (0.4f * std::pow(1.0f - n.z, 3.0f) * lit),
                edge);
      }
      image.At(x, y) = c;
    }
  Grain(image, 0.015f, 1065u);
}
