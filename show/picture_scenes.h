// picture_scenes.h -- the picture scene and the slideshow: full-screen pictures
// timed to the music over a dark blue background.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "render/gl.h"

// A picture is on screen while start <= musicSeconds < end.
struct PictureSpan {
  float start;
  float end;
  uint16_t resourceId;
};

inline constexpr float kSpanHasNoEnd = std::numeric_limits<float>::infinity();

// In the order the renderer tests them. The gap from 51.86 to 51.87 shows the
// background alone; the last picture lasts until the slot ends at 58.59.
inline constexpr std::array<PictureSpan, 2> pictureSchedule{{
    {51.87f, kSpanHasNoEnd, 138},
    {41.16f, 51.86f, 198},
}};

// The last span reaches past the slot's end at 123.45; the tunnel takes over first.
inline constexpr std::array<PictureSpan, 9> slideshowSchedule{{
    {58.59f, 65.02f, 201},
    {65.02f, 71.02f, 203},
    {71.02f, 78.02f, 206},
    {78.02f, 85.02f, 209},
    {85.02f, 91.02f, 210},
    {91.02f, 100.02f, 211},
    {100.02f, 108.02f, 106},
    {108.02f, 116.02f, 212},
    {116.02f, 124.02f, 213},
}};

// The order the loaders load their bitmaps in.
inline constexpr std::array<uint16_t, 2> pictureLoadOrder{198, 138};
inline constexpr std::array<uint16_t, 9> slideshowLoadOrder{201, 106, 203, 206, 209,
                                                            210, 211, 212, 213};

constexpr bool SpanHolds(const PictureSpan& span, float t) {
  return t >= span.start && (span.end == kSpanHasNoEnd || t < span.end);
}

// The texture of each span, in schedule order, as the loaders stored them.
extern std::array<GLuint, pictureSchedule.size()> pictureTextures;
extern std::array<GLuint, slideshowSchedule.size()> slideshowTextures;
