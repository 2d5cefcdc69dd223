// picture_scenes.h -- the picture scene and the slideshow: full-screen pictures
// timed to the music over a dark blue background.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "render/gl.h"
#include "resources/bitmap_ids.h"
#include "show/timeline.h"

// A picture is on screen while start <= musicSeconds < end.
struct PictureSpan {
  float start;
  float end;
  uint16_t resourceId;
};

inline constexpr float kSpanHasNoEnd = std::numeric_limits<float>::infinity();

// In the order the renderer tests them. The gap from 51.86 to 51.87 shows the
// background alone; the last picture lasts until the slot ends.
inline constexpr std::array<PictureSpan, 2> pictureSchedule{{
    {CueSeconds(secondPictureChange), kSpanHasNoEnd, kPartyHallBitmap},
    {CueSeconds(sceneChanges.pictures), 51.86f, kHarbourBitmap},
}};

// The last span reaches past the slot's end; the tunnel takes over first.
inline constexpr std::array<PictureSpan, 9> slideshowSchedule{{
    {CueSeconds(sceneChanges.slideshow), CueSeconds(slideChanges[0]), kValleyBitmap},
    {CueSeconds(slideChanges[0]), CueSeconds(slideChanges[1]), kCircuitBitmap},
    {CueSeconds(slideChanges[1]), CueSeconds(slideChanges[2]), kFireBitmap},
    {CueSeconds(slideChanges[2]), CueSeconds(slideChanges[3]), kGlacierBitmap},
    {CueSeconds(slideChanges[3]), CueSeconds(slideChanges[4]), kSpheresBitmap},
    {CueSeconds(slideChanges[4]), CueSeconds(slideChanges[5]), kReefBitmap},
    {CueSeconds(slideChanges[5]), CueSeconds(slideChanges[6]), kNebulaBitmap},
    {CueSeconds(slideChanges[6]), CueSeconds(slideChanges[7]), kForestBitmap},
    {CueSeconds(slideChanges[7]), 124.02f, kStageBitmap},
}};

// The order the loaders load their bitmaps in.
inline constexpr std::array<uint16_t, 2> pictureLoadOrder{kHarbourBitmap, kPartyHallBitmap};
inline constexpr std::array<uint16_t, 9> slideshowLoadOrder{
    kValleyBitmap,  kNebulaBitmap, kCircuitBitmap, kFireBitmap, kGlacierBitmap,
    kSpheresBitmap, kReefBitmap,   kForestBitmap,  kStageBitmap};

constexpr bool SpanHolds(const PictureSpan& span, float t) {
  return t >= span.start && (span.end == kSpanHasNoEnd || t < span.end);
}

// The texture of each span, in schedule order, as the loaders stored them.
extern std::array<GLuint, pictureSchedule.size()> pictureTextures;
extern std::array<GLuint, slideshowSchedule.size()> slideshowTextures;
