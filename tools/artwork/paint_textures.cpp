// paint_textures.cpp -- the pictures laid on geometry: the intro's scrolling pattern, the tunnel
// wall (tiles both ways), the cube face and the cube tint.
#include <cmath>

#include "noise.h"
#include "paint.h"
#include "painters.h"
#include "text.h"

void PaintPattern101(Image& image) {
  // Interference rings warped by tiling turbulence: it scrolls on repeat, so it must tile.
  Fill(image, [&](float x, float y) {
    const float u = x / float(image.width), v = y / float(image.height);
    const float warp = Fbm(u * 4.0f, v * 4.0f, 5, 101u, 4, 4);
    const float rings = std::sin(6.2831853f * (3.0f * u + 2.0f * v) + 5.0f * warp);
    const float ridges = Ridged(u * 6.0f, v * 6.0f, 4, 102u, 6, 6);
    return Grey(Clamp01(0.5f + 0.45f * rings * ridges + 0.6f * (ridges - 0.5f)));
  });
}

void PaintCubeTint122(Image& image) {
  for (Rgb& p : image.pixels) p = {238.0f / 255.0f, 243.0f / 255.0f, 245.0f / 255.0f};
}

void PaintTunnelWall131(Image& image) {
  // The tube stretches the picture about ten times along its length (t) against its girth (s),
  // and streams it past at speed: streaks run along t, plates with dark seams and rivets pass,
  // and every feature is periodic. The wall streams past at 1.1875 heights a second and fills
  // the screen, so whatever brightens a whole row of the picture brightens the whole view as
  // it passes: a ring around the tube pulsed the frame from dark to light once a turn. So
  // nothing bright spans a row: the glowing band winds round the tube as a helix (one turn of
  // the picture's width per height), and the lamps, one short dim spot per column, sit at a
  // different height in each column; each row holds about the same light, and the view's
  // brightness stays steady while the band and the lamps stream by. A patch of the wall still
  // brightens as the band passes it, 1.19 times a second; the lamps stay too small and dim to
  // add a second flash to that.
  constexpr float kTwoPi = 6.2831853f;
  Fill(image, [&](float x, float y) {
    const float u = x / float(image.width), v = y / float(image.height);
    const float plateU = u * 8.0f, plateV = v * 4.0f;
    const float seamU = std::fabs(plateU - std::round(plateU)) * 8.0f;  // 0 on a seam
    const float seamV = std::fabs(plateV - std::round(plateV)) * 20.0f;
    const float seam = Smoothstep(0.0f, 0.5f, std::fmin(seamU, seamV));
    const int column = int(std::floor(plateU)) & 7;
    const float plate = HashUnit(column, int(std::floor(plateV)) & 3, 131u);
    const float grit = Fbm(u * 16.0f, v * 2.0f, 4, 132u, 16, 2);
    const float streak = 0.5f + 0.5f * Fbm(u * 64.0f, v * 2.0f, 3, 133u, 64, 2);
    const Rgb metal =
        Mix(Hex(0x1a2a4a), Hex(0x6a84aa), 0.55f * plate + 0.3f * streak + 0.15f * grit);
    // Rivets a little way in from each cross seam, two per plate: bright dots that stream by.
    const float rivetV = std::fabs(plateV - std::round(plateV) - 0.08f) * 40.0f;
    const float rivetU = std::fabs(std::fmod(plateU, 1.0f) - 0.5f) * 3.0f;
    const float rivet = Clamp01(1.0f - std::hypot(rivetU * 8.0f, rivetV));
    const float band = std::pow(0.5f + 0.5f * std::cos(kTwoPi * (v - u + 0.03f * grit)), 24.0f);
    const float lampPhase = HashUnit(column, 0, 134u);
    const float lamp = std::pow(0.5f + 0.5f * std::cos(kTwoPi * 8.0f * u), 6.0f) *
                       std::pow(0.5f + 0.5f * std::cos(kTwoPi * (v - lampPhase)), 120.0f);
    Rgb c = metal * (0.35f + 0.65f * seam) + Hex(0xc8d8f0) * (0.5f * rivet);
    // The band stays below full strength: stretched over the tube's mouth it runs across the
    // edge of the screen, where the overlay's text has to stay readable.
    c = c + Hex(0x40c8ff) * (0.45f * band) + Hex(0xffa040) * (0.6f * lamp);
    return c;
  });
}

void PaintCubeFace180(Image& image) {
  // The cubes multiply the grey background by one minus this picture: bright marks print dark,
  // black leaves the background. A bright frame draws each cube's edges; the face holds a faint
  // grid and the group's emblem. The warm colour prints as a cool blue-black ink.
  const float w = float(image.width), h = float(image.height);
  Mask marks(image.width, image.height);
  FillRect(marks, 0.0f, 0.0f, w, h);
  FillRect(marks, 14.0f, 14.0f, w - 14.0f, h - 14.0f, -1.0f);
  FillRect(marks, 22.0f, 22.0f, w - 22.0f, h - 22.0f, 0.7f);
  FillRect(marks, 25.0f, 25.0f, w - 25.0f, h - 25.0f, -0.7f);
  for (int y = 25; y < image.height - 25; ++y)
    for (int x = 25; x < image.width - 25; ++x) {
      const bool line = (x - 25) % 20 == 0 || (y - 25) % 20 == 0;
      marks.At(x, y) = std::fmax(marks.At(x, y), line ? 0.16f : 0.06f);
    }
  const float cx = 0.5f * w, cy = 0.5f * h;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
      marks.At(x, y) = std::fmax(marks.At(x, y), Clamp01(5.0f - std::fabs(d - 110.0f)));
      if (d < 104.0f) marks.At(x, y) = std::fmax(marks.At(x, y), 0.22f);
    }
  DrawText(marks, {Face::SansBold, 150.0f}, "K", cx, cy + 54.0f, 0.5f);
  // The ink stops short of black: on the beats the lattice jolts away and back, and from about
  // 38 s leaves the view for a few frames, baring the grey; a full-strength print made each
  // jolt a flash of most of the screen.
  constexpr float kInk = 0.6f;
  Fill(image, [&](float x, float y) {
    return Hex(0xfff0c8) * (kInk * Clamp01(marks.At(int(x), int(y))));
  });
}
