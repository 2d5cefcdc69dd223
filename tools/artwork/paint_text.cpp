// paint_text.cpp -- the lettering pictures. The overlays are pure grey (white on black) because
// the show adds them onto the frame; colour would tint whatever lies beneath.
#include <algorithm>
#include <cmath>

#include "noise.h"
#include "paint.h"
#include "painters.h"
#include "text.h"

namespace {

// A 512 x 512 overlay stretched to a 4:3 screen is widened by 800/512 and heightened by
// 600/512; squeezing the letters by the ratio keeps their shapes true on screen.
constexpr float screenSqueeze = (600.0f / 512.0f) / (800.0f / 512.0f);

void ToGrey(Image& image, const Mask& mask) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.At(x, y) = Grey(mask.At(x, y));
}

// Mask plus a soft halo, the halo at `glow` strength.
Mask WithGlow(const Mask& letters, int radius, float glow) {
  Mask halo = Blur(letters, radius);
  for (size_t i = 0; i < halo.values.size(); ++i)
    halo.values[i] = std::fmin(1.0f, letters.values[i] + halo.values[i] * glow);
  return halo;
}

void Line(Mask& mask, Face face, float size, float tracking, const char* text, float x, float y) {
  DrawText(mask, {face, size, screenSqueeze, tracking}, text, x, y, 0.5f);
}

}  // namespace

void PaintTitle121(Image& image) {
  // Two copies of this emblem tumble through the middle of the screen while the invitation is
  // added over them, and both are added white: where a bright stroke of the emblem runs under
  // a letter of the invitation, the letter drowns. So the emblem is drawn in light: thin rings
  // and hollow letters, no fill, and every line at under half white, so that even where the two
  // copies cross each other the sum stays well below the invitation's white lettering.
  Mask rings(image.width, image.height);
  const float cx = 256.0f;
  for (int y = 0; y < rings.height; ++y)
    for (int x = 0; x < rings.width; ++x) {
      const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cx);
      rings.At(x, y) =
          Clamp01(1.4f - std::fabs(d - 236.0f)) + 0.5f * Clamp01(1.0f - std::fabs(d - 228.0f));
    }
  Mask letters(image.width, image.height);
  DrawText(letters, {Face::SansBold, 104.0f, 0.84f, -1.0f}, "KORVALE", cx, 262.0f, 0.5f);
  DrawText(letters, {Face::SansBold, 96.0f, 1.0f, 22.0f}, "2005", cx, 372.0f, 0.5f);
  FillRect(letters, 70.0f, 290.0f, 442.0f, 293.0f);
  const Mask inside = Erode(letters, 1.6f);
  Mask small(image.width, image.height);
  DrawText(small, {Face::Sans, 26.0f, 1.0f, 9.0f}, "DEMO PARTY", cx, 150.0f, 0.5f);

  Mask emblem(image.width, image.height);
  for (size_t i = 0; i < emblem.values.size(); ++i) {
    const float outline = letters.values[i] - inside.values[i];
    emblem.values[i] =
        std::fmax(0.36f * rings.values[i], std::fmax(0.36f * outline, 0.3f * small.values[i]));
  }
  const Mask halo = Blur(rings, 6);
  for (size_t i = 0; i < emblem.values.size(); ++i)
    emblem.values[i] = std::fmin(1.0f, emblem.values[i] + 0.12f * halo.values[i]);
  ToGrey(image, emblem);
}

void PaintInvitation183(Image& image) {
  // The intro slides this overlay up from half a screen below the view, so only the lower half
  // of the picture is ever read: it enters at the bottom edge when the text starts and is whole
  // on screen for the last seconds of the scene. The upper half stays black. The overlay also
  // sits an eighth of the screen to the left, so its left 64 columns never show; the text is
  // centred on the visible part, columns 64 to 512. One picture row is 600/512 screen rows at
  // 800 x 600, so 21-pixel letters stand about 25 pixels tall there.
  // The emblem's lines cross the lettering while it is read: the regular lines are set a
  // little heavier than the face draws them, so that no stroke is as thin as a crossing line.
  Mask mask(image.width, image.height);
  Mask regular(image.width, image.height);
  const float cx = 288.0f;
  Line(mask, Face::SansBold, 40.0f, 1.0f, "KORVALE 2005", cx, 294.0f);
  Line(mask, Face::SansBold, 19.0f, 2.5f, "the demo party by the sea", cx, 318.0f);
  Line(mask, Face::SansBold, 24.0f, 0.0f, "5 - 7 August 2005", cx, 350.0f);
  Line(mask, Face::SansBold, 22.0f, 0.0f, "Harbour Hall, Korvale", cx, 374.0f);
  FillRect(mask, cx - 110.0f, 386.0f, cx + 110.0f, 387.5f, 0.8f);
  Line(mask, Face::SansBold, 21.0f, 0.0f, "demo \u00b7 64k \u00b7 4k \u00b7 music \u00b7 graphics",
       cx, 410.0f);
  Line(regular, Face::Sans, 21.0f, 0.0f, "photo \u00b7 wild \u00b7 live acts \u00b7 seminars", cx,
       434.0f);
  Line(regular, Face::Sans, 21.0f, 0.0f, "sauna \u00b7 barbecue \u00b7 sleeping area", cx, 458.0f);
  Line(mask, Face::SansBold, 22.0f, 0.0f, "Bring your machine and your friends.", cx, 490.0f);
  const Mask heavier = Dilate(regular, 0.5f);
  for (size_t i = 0; i < mask.values.size(); ++i)
    mask.values[i] = std::fmin(1.0f, mask.values[i] + heavier.values[i]);
  ToGrey(image, WithGlow(mask, 3, 0.1f));
}

void PaintCubeOverlay182(Image& image) {
  // Added white over the lattice's light grey is the brightest mark there is, yet it stands out
  // from the bare grey only by a little; what is left to work with is ink: big, heavy letters,
  // set tight and thickened, in the lower third where the cubes pile up and darken the frame.
  // Each line is as big as it can be while it keeps inside the middle nine tenths of the width,
  // where a projector that crops the picture's edges still shows it.
  Mask mask(image.width, image.height);
  constexpr float kDilate = 1.5f;
  const float widest = 0.9f * float(image.width) - 2.0f * (kDilate + 2.0f);
  const auto fitted = [&](float size, const char* text, float baseline) {
    const float width = MeasureText({Face::SansBold, size, screenSqueeze, 0.0f}, text);
    Line(mask, Face::SansBold, std::fmin(size, size * widest / width), 0.0f, text, 256.0f,
         baseline);
  };
  fitted(76.0f, "5 - 7 AUGUST", 356.0f);
  fitted(68.0f, "KORVALE 2005", 424.0f);
  fitted(34.0f, "DEMO \u00b7 MUSIC \u00b7 GRAPHICS \u00b7 WILD", 468.0f);
  ToGrey(image, Dilate(mask, kDilate));
}

void PaintTunnelOverlay197(Image& image) {
  // The tunnel's vanishing point is the picture's centre: it stays black so the tube shows through.
  Mask mask(image.width, image.height);
  Line(mask, Face::Sans, 30.0f, 12.0f, "SEE YOU AT", 256.0f, 62.0f);
  Line(mask, Face::SansBold, 70.0f, 2.0f, "KORVALE 2005", 256.0f, 420.0f);
  Line(mask, Face::Sans, 24.0f, 3.0f, "5 - 7 August \u00b7 Harbour Hall", 256.0f, 462.0f);
  ToGrey(image, WithGlow(mask, 8, 0.5f));
}

void PaintBanner169(Image& image) {
  // Dialog banner: a dusk-coloured wave field behind the party's name.
  Fill(image, [](float x, float y) {
    const float u = x / 255.0f, v = y / 98.0f;
    const float wave = Fbm(u * 3.0f, v * 1.5f + 0.3f * std::sin(u * 6.0f), 4, 169u);
    const Rgb sky = Ramp({{0.0f, Hex(0x0b0f3a)}, {0.55f, Hex(0x4a1a6b)}, {1.0f, Hex(0xe0604a)}},
                         v + 0.25f * wave);
    return sky * (0.8f + 0.2f * u);
  });
  TextStyle big{Face::CondensedBold, 44.0f, 1.0f, 0.5f};
  big.pixelHeight *= 228.0f / (MeasureText(big, "KORVALE ") + MeasureText(big, "2005"));
  const float nameWidth = MeasureText(big, "KORVALE ");
  const float left = 0.5f * (255.0f - nameWidth - MeasureText(big, "2005"));
  Mask name(image.width, image.height);
  DrawText(name, big, "KORVALE", left, 56.0f);
  Mask year(image.width, image.height);
  DrawText(year, big, "2005", left + nameWidth, 56.0f);
  Mask tag(image.width, image.height);
  DrawText(tag, {Face::Sans, 12.0f, 1.0f, 3.0f}, "DEMO PARTY \u00b7 5-7 AUGUST", 127.5f, 82.0f,
           0.5f);
  OverMask(image, Blur(name, 3), Hex(0x000000), 0.6f);
  AddMask(image, Blur(year, 4), Hex(0xff9040), 0.8f);
  OverMask(image, name, Hex(0xffffff));
  OverMask(image, year, Hex(0xffc070));
  OverMask(image, tag, Hex(0xe8e0ff));
}

void PaintEmblem(Image& image, Mask& shape) {
  // The group's small emblem: a K in a ring on a deep blue disc, drawn for a square image of any
  // size. The marks scale with it but keep at least a pixel, so a 16-pixel icon still shows them.
  const float k = float(image.width) / 128.0f;
  const float c = 64.0f * k;
  shape = Mask(image.width, image.height);
  FillDisc(shape, c, c, 60.0f * k);
  const float ringHalfWidth = std::fmax(1.0f, 2.0f * k);
  Mask ring(image.width, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const float d = std::hypot(float(x) + 0.5f - c, float(y) + 0.5f - c);
      ring.At(x, y) = Clamp01(ringHalfWidth - std::fabs(d - 54.0f * k));
    }
  Mask letter(image.width, image.height);
  DrawText(letter, {Face::SansBold, 84.0f * k}, "K", c, 94.0f * k, 0.5f);
  OverMask(image, shape, Hex(0x1c2f7a));
  AddMask(image, Blur(letter, std::max(1, int(std::lround(5.0f * k)))), Hex(0x6090ff), 0.7f);
  OverMask(image, ring, Hex(0xffb050));
  OverMask(image, letter, Hex(0xffffff));
}

void PaintEmblem202(Image& image) {
  Fill(image, [](float, float y) { return Mix(Hex(0x101018), Hex(0x05050a), y / 128.0f); });
  Mask shape(image.width, image.height);
  PaintEmblem(image, shape);
}
