// timeline.h -- the show's five time slots on the music's time axis, and the timeline
// that draws the scene of the moment.
#pragma once

#include <array>
#include <limits>

#include "show/scenes.h"

// A slot holds the music times start <= t < end (start < t for the first slot, so
// that t = 0 draws nothing); the last slot has no end.
struct TimelineSlot {
  float start;
  bool startExclusive;
  float end;
  void (*render)();
};

inline constexpr float kSlotHasNoEnd = std::numeric_limits<float>::infinity();

// The music times of the show's four scene changes, written here only: the slots below,
// the picture schedules, the warm-up's cues and the soundtrack's score all read them, so
// that moving a cue moves the pictures and the music with it. Doubles, since the score
// pins samples to them; the show's clock compares floats (CueSeconds).
struct SceneChanges {
  double cubeLattice;
  double pictures;
  double slideshow;
  double tunnel;
};
inline constexpr SceneChanges sceneChanges{27.45, 41.16, 58.59, 123.45};

// The picture changes inside the two picture scenes, written here only for the same
// reason: the picture scene's second picture, and the slideshow's eight changes after
// its first picture.
inline constexpr double secondPictureChange = 51.87;
inline constexpr std::array<double, 8> slideChanges{65.02, 71.02,  78.02,  85.02,
                                                    91.02, 100.02, 108.02, 116.02};

constexpr float CueSeconds(double change) { return static_cast<float>(change); }

// Tested in this order; each end is the next start, so for every t > 0 exactly one
// slot holds, and for t <= 0 or NaN none does.
inline constexpr std::array<TimelineSlot, 5> timelineSlots{{
    {0.0f, true, CueSeconds(sceneChanges.cubeLattice), RenderIntroScene},
    {CueSeconds(sceneChanges.cubeLattice), false, CueSeconds(sceneChanges.pictures),
     RenderCubeScene},
    {CueSeconds(sceneChanges.pictures), false, CueSeconds(sceneChanges.slideshow),
     RenderPictureScene},
    {CueSeconds(sceneChanges.slideshow), false, CueSeconds(sceneChanges.tunnel),
     RenderSlideshowScene},
    {CueSeconds(sceneChanges.tunnel), false, kSlotHasNoEnd, RenderTunnelScene},
}};

constexpr bool SlotHolds(const TimelineSlot& slot, float t) {
  const bool afterStart = slot.startExclusive ? t > slot.start : t >= slot.start;
  const bool beforeEnd = slot.end == kSlotHasNoEnd || t < slot.end;
  return afterStart && beforeEnd;
}

// Refreshes musicSeconds, then draws the scene of the moment.
void RenderTimeline();
// Draws the scene whose slot holds the current musicSeconds, inside a save and
// restore of all GL attributes; nothing when no slot holds it.
void RenderSceneAtMusicTime();
// Runs one scene renderer the way the timeline runs every scene: with all GL
// attribute groups saved before it and restored after it.
void RenderSceneIsolated(void (*render)());
