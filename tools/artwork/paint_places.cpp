// paint_places.cpp -- the pictures of places: valley at sunset, polar night, the harbour, the
// party hall, the misty forest and the live stage.
#include <algorithm>
#include <array>
#include <cmath>

#include "noise.h"
#include "paint.h"
#include "painters.h"
#include "terrain.h"
#include "text.h"

namespace {

// Soft glow of a light source at (cx, cy): falls off with distance over `radius` pixels.
float Glow(float x, float y, float cx, float cy, float radius) {
  const float d = std::hypot(x - cx, y - cy) / radius;
  return 1.0f / (1.0f + d * d);
}

}  // namespace

void PaintValleySunset201(Image& image) {
  const float w = float(image.width), h = float(image.height);
  const float sunX = 0.56f * w, sunY = 0.47f * h;
  Fill(image, [&](float x, float y) {
    const float v = y / h;
    Rgb sky = Ramp({{0.0f, Hex(0x1b1446)},
                    {0.3f, Hex(0x6b2a6e)},
                    {0.48f, Hex(0xf0784a)},
                    {0.56f, Hex(0xffd08a)}},
                   v);
    const float cloud =
        Smoothstep(0.1f, 0.6f, Fbm(x / w * 3.0f, v * 14.0f, 5, 2011u)) * Smoothstep(0.5f, 0.15f, v);
    sky = Mix(sky, Mix(Hex(0x40184a), Hex(0xff9a6a), Glow(x, y, sunX, sunY, 260.0f)), cloud * 0.8f);
    return sky + Hex(0xffe0a0) * (0.9f * Glow(x, y, sunX, sunY, 28.0f)) +
           Grey(Clamp01(8.0f - std::hypot(x - sunX, y - sunY) / 3.0f));
  });
  DrawTerrain(image, {2012u, 110.0f, 0.006f, 16.0f, 0.52f, 5.0f, Normalize({0.1f, 0.25f, 1.0f}),
                      Hex(0xffb070), Hex(0x2a1838), Hex(0x3a3a2a), Hex(0xffe0d0), 0.6f, 0.0016f});
  Grain(image, 0.02f, 201u);
  Vignette(image, 0.35f);
}

void PaintGlacier209(Image& image) {
  // Polar night: moonlit peaks under curtains of aurora.
  const float w = float(image.width), h = float(image.height);
  Fill(image, [&](float x, float y) {
    const float u = x / w, v = y / h;
    Rgb sky = Ramp({{0.0f, Hex(0x020814)}, {0.55f, Hex(0x0a2038)}, {0.62f, Hex(0x1c4a5a)}}, v);
    const float band = 0.25f + 0.1f * std::sin(u * 5.0f) + 0.06f * Fbm(u * 4.0f, 0.5f, 3, 2091u);
    const float curtain = std::exp(-std::pow((v - band) / 0.09f, 2.0f)) *
                          (v > band ? 1.0f : 0.4f + 0.6f * std::exp(-(band - v) * 12.0f));
    const float rays = 0.5f + 0.5f * Fbm(u * 40.0f, v * 1.5f, 3, 2092u);
    sky = sky +
          Ramp({{0.0f, Hex(0x20ff90)}, {1.0f, Hex(0x8040ff)}}, Clamp01((band - v) * 6.0f + 0.5f)) *
              (curtain * rays * 0.9f);
    return sky;
  });
  Stars(image, 500, 0.6f * h, 0.8f, 209u);
  DrawTerrain(image, {2093u, 140.0f, 0.005f, 34.0f, 0.6f, -1.0f, Normalize({-0.6f, 0.5f, 0.4f}),
                      Hex(0xc0d8ff), Hex(0x16264a), Hex(0x303a48), Hex(0xe8f4ff), 0.15f, 0.0012f});
  Grain(image, 0.02f, 2094u);
  Vignette(image, 0.3f);
}

void PaintHarbourNight198(Image& image) {
  // The old harbour by night, the party hall's sign lit at the quay.
  const float w = float(image.width), h = float(image.height);
  const int waterline = int(0.66f * h);
  const float moonX = 0.8f * w, moonY = 0.16f * h;
  Fill(image, [&](float x, float y) {
    const float v = y / float(waterline);
    Rgb sky = Ramp({{0.0f, Hex(0x05081c)}, {0.7f, Hex(0x1a1a48)}, {1.0f, Hex(0x4a2a5a)}}, v);
    const float cloud = Smoothstep(0.2f, 0.7f, Fbm(x / w * 4.0f, v * 6.0f, 5, 1981u));
    sky = Mix(sky, Hex(0x2a2c50) + Hex(0x8080a0) * (0.3f * Glow(x, y, moonX, moonY, 160.0f)),
              cloud * 0.6f);
    return sky + Hex(0xd0d8ff) * (0.5f * Glow(x, y, moonX, moonY, 40.0f));
  });
  Stars(image, 260, 0.5f * h, 0.6f, 198u);
  Mask moon(image.width, image.height);
  FillDisc(moon, moonX, moonY, 22.0f);
  OverMask(image, moon, Hex(0xf4f0e0));
  // Warehouses with gabled roofs and a few cranes along the quay; the party hall carries its sign.
  Mask dark(image.width, image.height), lit(image.width, image.height);
  float x = -20.0f;
  for (int b = 0; x < w; ++b) {
    const bool hall = b == 2;
    const float bw = hall ? 190.0f : 70.0f + 80.0f * HashUnit(b, 0, 1982u);
    const float wall = float(waterline) - (hall ? 110.0f : 40.0f + 60.0f * HashUnit(b, 1, 1982u));
    const float gable = 0.3f * bw;
    for (int py = std::max(0, int(wall - gable)); py < waterline; ++py)
      for (int px = std::max(0, int(x)); px < std::min(image.width, int(x + bw)); ++px) {
        const float across = std::fabs((float(px) + 0.5f - x) / bw * 2.0f - 1.0f);
        const float roof = wall - gable * (1.0f - across);
        dark.At(px, py) = std::fmax(dark.At(px, py), Clamp01(float(py) + 1.0f - roof));
        const int wx = (px - int(x)) / 14, wy = (py - int(wall)) / 16;
        const bool window = static_cast<float>(py) > wall + 8.0f && (px - int(x)) % 14 > 6 &&
                            (py - int(wall)) % 16 > 8 && across < 0.85f;
        if (window && HashUnit(wx + b * 40, wy, 1983u) < (hall ? 0.7f : 0.25f))
          lit.At(px, py) = 1.0f;
      }
    if (b % 3 == 1) {
      // A harbour crane: mast and jib as thin dark bars.
      const float cx = x + bw + 10.0f, top = float(waterline) - 230.0f;
      FillRect(dark, cx - 3.0f, top, cx + 3.0f, float(waterline));
      FillRect(dark, cx - 40.0f, top, cx + 120.0f, top + 5.0f);
      for (int k = 0; k < 16; ++k)
        FillRect(dark, cx - 40.0f + float(k) * 10.0f, top + 5.0f, cx - 39.0f + float(k) * 10.0f,
                 top + 12.0f);
      FillRect(dark, cx + 90.0f, top + 5.0f, cx + 91.0f, top + 80.0f);
    }
    if (hall) {
      Mask sign(image.width, image.height);
      DrawText(sign, {Face::CondensedBold, 34.0f, 1.0f, 3.0f}, "KORVALE", x + 0.5f * bw,
               wall + 2.0f, 0.5f);
      // The silhouettes so far go down first, so that the neon's glow lies over its own wall.
      OverMask(image, dark, Hex(0x07060e));
      dark = Mask(image.width, image.height);
      AddMask(image, Blur(sign, 10), Hex(0xff2a8a), 2.2f);
      AddMask(image, Blur(sign, 3), Hex(0xff60b0), 1.2f);
      OverMask(image, sign, Hex(0xffe0f4));
    }
    x += bw + 10.0f + 40.0f * HashUnit(b, 2, 1982u);
  }
  OverMask(image, dark, Hex(0x07060e));
  AddMask(image, Blur(lit, 2), Hex(0xff9030), 0.6f);
  OverMask(image, lit, Hex(0xffc868), 0.9f);
  Reflect(image, waterline, Rgb{0.5f, 0.55f, 0.75f}, 10.0f, 1985u);
  Grain(image, 0.025f, 1986u);
  Vignette(image, 0.4f);
}

void PaintPartyHall138(Image& image) {
  // Inside the hall during the competitions: the big screen, the haze, rows of heads and monitors.
  const float w = float(image.width), h = float(image.height);
  const float sx0 = 0.22f * w, sx1 = 0.78f * w, sy0 = 0.1f * h, sy1 = 0.46f * h;
  const float screenX = 0.5f * (sx0 + sx1), screenY = 0.5f * (sy0 + sy1);
  Fill(image, [&](float x, float y) {
    const float haze = 0.5f + 0.5f * Fbm(x / w * 3.0f, y / h * 3.0f, 4, 1381u);
    Rgb c = Hex(0x05040c) + Hex(0x3050c0) * (0.5f * haze * Glow(x, y, screenX, screenY, 280.0f));
    if (x > sx0 && x < sx1 && y > sy0 && y < sy1) {
      // On the screen, a demo in the competition: a tunnel of rings in the party's colours.
      const float u = (x - screenX) / (sy1 - sy0), v = (y - screenY) / (sy1 - sy0);
      const float depth = 0.25f / (std::hypot(u, v) + 0.02f);
      const float angle = std::atan2(v, u);
      const float ring = 0.5f + 0.5f * std::sin(depth * 10.0f + 3.0f * std::sin(angle * 3.0f));
      c = Ramp({{0.0f, Hex(0x100830)},
                {0.5f, Hex(0xc02070)},
                {0.8f, Hex(0xff9040)},
                {1.0f, Hex(0xfff0c0)}},
               ring) *
          Clamp01(1.5f - depth * 0.12f);
    }
    // Spot beams from the ceiling cross the haze.
    for (int k = 0; k < 4; ++k) {
      const float bx = w * (0.1f + 0.27f * float(k)) + y * (k < 2 ? 0.35f : -0.35f);
      c = c + Ramp({{0.0f, Hex(0xff40a0)}, {1.0f, Hex(0x40e0ff)}}, float(k) / 3.0f) *
                  (0.14f * haze * std::exp(-std::pow((x - bx) / (10.0f + 0.08f * y), 2.0f)));
    }
    return c;
  });
  Mask logo(image.width, image.height);
  DrawText(logo, {Face::SansBold, 40.0f, 1.0f, 4.0f}, "KORVALE 2005", screenX, sy1 - 18.0f, 0.5f);
  OverMask(image, logo, Hex(0xffffff), 0.9f);
  // Rows of people seen from behind, nearer rows lower, larger and darker; monitors glow among
  // them.
  for (int row = 0; row < 6; ++row) {
    const float t = float(row) / 5.0f;
    const float base = h * (0.6f + 0.4f * t * t) + 30.0f;
    const float size = 10.0f + 30.0f * t;
    Mask people(image.width, image.height), screens(image.width, image.height);
    for (int i = -1; float(i) * size * 1.9f < w + size; ++i) {
      const float px = (float(i) + 0.5f * float(row % 2)) * size * 1.9f +
                       size * (HashUnit(i + 9, row, 1382u) - 0.5f);
      const float headY = base - size * (1.7f + 0.3f * HashUnit(i + 9, row, 1383u));
      if (HashUnit(i + 9, row, 1384u) < 0.55f)
        FillRect(screens, px + size * 0.7f, base - size * 1.45f, px + size * 1.5f,
                 base - size * 0.8f);
      FillDisc(people, px, headY, size * 0.38f);
      FillDisc(people, px, headY + size * 0.34f, size * 0.2f);
      FillDisc(people, px, headY + size * 1.35f, size * 0.85f);
    }
    AddMask(image, Blur(screens, 3 + row), Hex(0x4080ff), 0.7f);
    AddMask(image, screens, Hex(0x8ab0ff), 0.7f);
    OverMask(image, people, Hex(0x020208) + Hex(0x181838) * (1.0f - t));
  }
  Grain(image, 0.03f, 1385u);
  Vignette(image, 0.4f);
}

void PaintMistyForest212(Image& image) {
  // Dawn over the camping forest: ridges of pines fading into the mist.
  const float w = float(image.width), h = float(image.height);
  const float sunX = 0.3f * w, sunY = 0.32f * h;
  Fill(image, [&](float x, float y) {
    const Rgb sky =
        Ramp({{0.0f, Hex(0x3a6a70)}, {0.5f, Hex(0xb8d8c0)}, {0.7f, Hex(0xf0f0c8)}}, y / h);
    return sky + Hex(0xfff0b0) * (0.6f * Glow(x, y, sunX, sunY, 60.0f));
  });
  const Rgb mist = Hex(0xd8e8d0);
  for (int layer = 0; layer < 6; ++layer) {
    const float t = float(layer) / 5.0f;  // 0 far, 1 near
    const float treeSize = 5.0f + 30.0f * t * t;
    const Rgb color = Mix(Mix(Hex(0x0a2018), mist, 0.8f), Hex(0x04100a), std::pow(t, 0.7f));
    auto ground = [&](float x) {
      return h * (0.45f + 0.16f * t * t) -
             h * 0.1f * Fbm(x / w * 2.0f, float(layer), 3, 2121u + uint32_t(layer));
    };
    for (int px = 0; px < image.width; ++px) {
      const float x = float(px) + 0.5f;
      const float floor = ground(x);
      // The five trees that can reach this column: centre and top of each.
      std::array<float, 5> treeX{}, treeTop{};
      const int first = int(std::floor(x / treeSize)) - 2;
      for (int k = 0; k < 5; ++k) {
        treeX[size_t(k)] = (float(first + k) + HashUnit(first + k, layer, 2122u)) * treeSize;
        treeTop[size_t(k)] =
            ground(treeX[size_t(k)]) - treeSize * (2.5f + 2.0f * HashUnit(first + k, layer, 2123u));
      }
      for (int y = 0; y < image.height; ++y) {
        // Pines: tiers of branches, each tier wider at its foot.
        float cover = Clamp01(float(y) + 0.5f - floor);
        for (size_t k = 0; k < 5; ++k) {
          const float d = float(y) + 0.5f - treeTop[k];
          if (d <= 0.0f) continue;
          const float tier = d / (0.55f * treeSize);
          const float halfWidth = d * 0.28f * (0.6f + 0.4f * (tier - std::floor(tier)));
          cover = std::fmax(cover, Clamp01(halfWidth - std::fabs(x - treeX[k]) + 0.5f));
        }
        if (cover <= 0.0f) continue;
        // Ground mist gathers at the foot of each ridge and parts the layers.
        const float fade =
            (0.65f - 0.4f * t) * Smoothstep(floor - 3.0f * treeSize, floor + 0.12f * h, float(y));
        image.At(px, y) = Mix(image.At(px, y), Mix(color, mist, fade), cover);
      }
    }
  }
  // Rays of the low sun through the mist, strongest near the sun.
  Fill(image, [&](float x, float y) {
    const float angle = std::atan2(y - sunY, x - sunX);
    const float ray =
        Smoothstep(0.3f, 0.9f, 0.5f + 0.5f * GradientNoise(angle * 14.0f, 0.5f, 2124u));
    const float fall = Glow(x, y, sunX, sunY, 160.0f) * Smoothstep(sunY, sunY + 60.0f, y);
    return Screen(image.At(int(x), int(y)), Hex(0xfff0c0) * (0.3f * ray * fall));
  });
  Grain(image, 0.02f, 2125u);
  Vignette(image, 0.3f);
}

void PaintLiveStage213(Image& image) {
  // The live act on the main stage: light beams through smoke above a crowd with raised hands.
  const float w = float(image.width), h = float(image.height);
  Fill(image, [&](float x, float y) {
    const float smoke = 0.4f + 0.6f * (0.5f + 0.5f * Fbm(x / w * 4.0f, y / h * 3.0f, 5, 2131u));
    Rgb c = Hex(0x0a0206);
    for (int k = 0; k < 7; ++k) {
      const float ox = w * (0.08f + 0.14f * float(k)), oy = 0.06f * h;
      const float aim = (HashUnit(k, 0, 2132u) - 0.5f) * 1.2f;
      const float dx = x - ox, dy = y - oy;
      if (dy <= 0.0f) continue;
      const float off = std::fabs(std::atan2(dx, dy) - aim);
      const float beam =
          std::exp(-off * off / 0.004f) * Smoothstep(0.0f, 40.0f, dy) * std::exp(-dy / (1.6f * h));
      c = c + Ramp({{0.0f, Hex(0xff2020)}, {0.5f, Hex(0xffa020)}, {1.0f, Hex(0xa030ff)}},
                   HashUnit(k, 1, 2132u)) *
                  (beam * smoke * 1.2f);
    }
    // The truss with its lamps.
    if (std::fabs(y - 0.06f * h) < 4.0f) c = Hex(0x303038);
    // The lit stage front, which the crowd stands against.
    const float stage = std::exp(-std::pow((y - 0.74f * h) / (0.05f * h), 2.0f));
    return c + Hex(0xff6020) * (0.25f * Glow(x, y, 0.5f * w, 0.62f * h, 200.0f) * smoke) +
           Hex(0xff8040) * (0.35f * stage);
  });
  for (int k = 0; k < 7; ++k) {
    Mask lamp(image.width, image.height);
    FillDisc(lamp, w * (0.08f + 0.14f * float(k)), 0.06f * h + 6.0f, 5.0f);
    AddMask(image, Blur(lamp, 8), Hex(0xffe0b0), 2.0f);
    AddMask(image, lamp, Hex(0xffffff));
  }
  // The crowd: heads, shoulders and a few raised arms, black against the light.
  Mask crowd(image.width, image.height);
  for (int i = 0; i < 70; ++i) {
    const float px = HashUnit(i, 0, 2133u) * (w + 40.0f) - 20.0f;
    const float size = 13.0f + 13.0f * HashUnit(i, 1, 2133u);
    const float headY = h - size * (1.9f + 1.3f * HashUnit(i, 2, 2133u));
    FillDisc(crowd, px, headY, size * 0.45f);
    FillDisc(crowd, px, headY + size * 1.5f, size * 1.05f);
    FillRect(crowd, px - size * 1.05f, headY + size * 1.5f, px + size * 1.05f, h);
    if (HashUnit(i, 3, 2133u) < 0.25f) {
      // An arm raised from the shoulder, slanting outwards, ending in a fist.
      const float side = HashUnit(i, 4, 2133u) < 0.5f ? -1.0f : 1.0f;
      const float sx = px + side * size * 0.75f, sy = headY + size * 0.9f;
      const float hx = sx + side * size * (0.3f + 0.6f * HashUnit(i, 5, 2133u)),
                  hy = headY - size * 1.3f;
      for (int k = 0; k <= 40; ++k) {
        const float s = float(k) / 40.0f;
        FillDisc(crowd, sx + (hx - sx) * s, sy + (hy - sy) * s, size * (0.24f - 0.08f * s));
      }
      FillDisc(crowd, hx, hy - size * 0.1f, size * 0.21f);
    }
  }
  OverMask(image, crowd, Hex(0x000000));
  Grain(image, 0.03f, 2134u);
  Vignette(image, 0.35f);
}
