// paint_text.cpp -- the lettering pictures. The overlays are pure grey (white on black) because
// the show adds them onto the frame; colour would tint whatever lies beneath.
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
  Mask mask(image.width, image.height);
  const float cx = 256.0f;
  // A ring frames the name so the tumbling square reads as one emblem.
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cx);
      mask.At(x, y) = Clamp01(3.0f - std::fabs(d - 236.0f)) + 0.55f * Clamp01(1.5f - std::fabs(d - 226.0f));
    }
  const TextStyle name{Face::SansBold, 104.0f, 0.84f, -1.0f};
  DrawText(mask, name, "KORVALE", cx, 262.0f, 0.5f);
  DrawText(mask, {Face::SansBold, 96.0f, 1.0f, 22.0f}, "2005", cx, 372.0f, 0.5f);
  DrawText(mask, {Face::Sans, 26.0f, 1.0f, 9.0f}, "DEMO PARTY", cx, 150.0f, 0.5f);
  FillRect(mask, 70.0f, 290.0f, 442.0f, 294.0f);
  ToGrey(image, WithGlow(mask, 10, 0.45f));
}

void PaintInvitation183(Image& image) {
  // The overlay sits an eighth of the screen to the left, so its left 64 columns never show;
  // the text is centred on the visible part, columns 64 to 512.
  Mask mask(image.width, image.height);
  const float cx = 288.0f;
  Line(mask, Face::SansBold, 58.0f, 1.0f, "KORVALE 2005", cx, 60.0f);
  Line(mask, Face::Sans, 20.0f, 6.0f, "the demo party by the sea", cx, 88.0f);
  Line(mask, Face::SansBold, 30.0f, 0.0f, "5 - 7 August 2005", cx, 138.0f);
  Line(mask, Face::Sans, 22.0f, 0.0f, "Harbour Hall, Korvale", cx, 166.0f);
  FillRect(mask, cx - 120.0f, 188.0f, cx + 120.0f, 189.5f, 0.8f);
  Line(mask, Face::SansBold, 22.0f, 4.0f, "COMPETITIONS", cx, 220.0f);
  Line(mask, Face::Sans, 21.0f, 0.0f, "demo \u00b7 64k intro \u00b7 4k intro", cx, 248.0f);
  Line(mask, Face::Sans, 21.0f, 0.0f, "tracked music \u00b7 streaming music", cx, 274.0f);
  Line(mask, Face::Sans, 21.0f, 0.0f, "pixel graphics \u00b7 photo \u00b7 wild", cx, 300.0f);
  FillRect(mask, cx - 120.0f, 320.0f, cx + 120.0f, 321.5f, 0.8f);
  Line(mask, Face::Sans, 21.0f, 0.0f, "live music on the main stage", cx, 352.0f);
  Line(mask, Face::Sans, 21.0f, 0.0f, "seminars \u00b7 big screen \u00b7 loud sound", cx, 378.0f);
  Line(mask, Face::Sans, 21.0f, 0.0f, "sauna \u00b7 barbecue \u00b7 sleeping area", cx, 404.0f);
  Line(mask, Face::SansBold, 24.0f, 0.0f, "Bring your machine, your friends", cx, 450.0f);
  Line(mask, Face::SansBold, 24.0f, 0.0f, "and your best work. See you there!", cx, 480.0f);
  ToGrey(image, WithGlow(mask, 4, 0.25f));
}

void PaintCubeOverlay182(Image& image) {
  // Over light grey, added white is the brightest mark there is; big heavy letters in the lower
  // third read best where the cubes pile up and darken the frame.
  Mask mask(image.width, image.height);
  Line(mask, Face::SansBold, 64.0f, 2.0f, "5 - 7 AUGUST", 256.0f, 372.0f);
  Line(mask, Face::SansBold, 36.0f, 10.0f, "KORVALE 2005", 256.0f, 420.0f);
  Line(mask, Face::SansBold, 28.0f, 1.0f, "DEMO \u00b7 MUSIC \u00b7 GRAPHICS \u00b7 WILD", 256.0f, 460.0f);
  ToGrey(image, mask);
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
    const Rgb sky = Ramp({{0.0f, Hex(0x0b0f3a)}, {0.55f, Hex(0x4a1a6b)}, {1.0f, Hex(0xe0604a)}}, v + 0.25f * wave);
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
  DrawText(tag, {Face::Sans, 12.0f, 1.0f, 3.0f}, "DEMO PARTY \u00b7 5-7 AUGUST", 127.5f, 82.0f, 0.5f);
  OverMask(image, Blur(name, 3), Hex(0x000000), 0.6f);
  AddMask(image, Blur(year, 4), Hex(0xff9040), 0.8f);
  OverMask(image, name, Hex(0xffffff));
  OverMask(image, year, Hex(0xffc070));
  OverMask(image, tag, Hex(0xe8e0ff));
}

void PaintEmblem202(Image& image) {
  // The group's small emblem: a K in a ring on a deep blue disc.
  Mask disc(image.width, image.height);
  FillDisc(disc, 64.0f, 64.0f, 60.0f);
  Mask ring(image.width, image.height);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      ring.At(x, y) = Clamp01(2.0f - std::fabs(std::hypot(float(x) + 0.5f - 64.0f, float(y) + 0.5f - 64.0f) - 54.0f));
  Mask letter(image.width, image.height);
  DrawText(letter, {Face::SansBold, 84.0f}, "K", 64.0f, 94.0f, 0.5f);
  Fill(image, [](float, float y) { return Mix(Hex(0x101018), Hex(0x05050a), y / 128.0f); });
  OverMask(image, disc, Hex(0x1c2f7a));
  AddMask(image, Blur(letter, 5), Hex(0x6090ff), 0.7f);
  OverMask(image, ring, Hex(0xffb050));
  OverMask(image, letter, Hex(0xffffff));
}
