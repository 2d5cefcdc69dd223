// warm_up.h -- every scene and every picture of the show drawn at start-up, out of
// sight, so that the frames on the music's cues do not wait for the driver to meet
// their state for the first time (llvmpipe compiles its shaders then; real drivers
// do the like).
#pragma once

#include <array>

#include "show/timeline.h"

// The music times of the warm-up frames, in show order: each scene inside its slot,
// the intro past its gate (so its text overlay is drawn too), and the two picture
// scenes once for each of their pictures. The cube lattice's jolt on the bass only
// multiplies in one more matrix, which meets the driver in no new state.
inline constexpr std::array<float, 14> warmUpMusicTimes{
    20.0f,                                 // intro, past its gate
    CueSeconds(sceneChanges.cubeLattice),  // cube lattice
    CueSeconds(sceneChanges.pictures),     // picture scene: its first picture
    CueSeconds(secondPictureChange),       // and its second
    CueSeconds(sceneChanges.slideshow),    // slideshow: its nine pictures
    CueSeconds(slideChanges[0]),
    CueSeconds(slideChanges[1]),
    CueSeconds(slideChanges[2]),
    CueSeconds(slideChanges[3]),
    CueSeconds(slideChanges[4]),
    CueSeconds(slideChanges[5]),
    CueSeconds(slideChanges[6]),
    CueSeconds(slideChanges[7]),
    CueSeconds(sceneChanges.tunnel),  // tunnel
};

// Each warm-up frame is drawn this many times. Once is not always enough: on llvmpipe
// the cube lattice's first real frame after a single warm-up frame still cost 2.7
// times its median (a fresh shader cache, 800 x 600), after two it costs its median.
inline constexpr int warmUpRounds = 2;

// Draws the frame of every warm-up time under a one-pixel scissor, then puts back all
// that the frames carry from one to the next: the projection and modelview matrices,
// the intro's lookAtX and textSlide, musicSeconds, and the one pixel (colour and
// depth) the scissor let through. The clocks are read, never advanced. Runs after the
// frame timer is made and the scenes are loaded, with the GL context current; does
// nothing when the multitexture entry points are missing, since the show then ends
// before its first frame.
void WarmUpScenes();

// Lets the frames drawn from now on write a single pixel (true), or the whole frame
// again (false). For frames drawn only for the state they hand on (a shader met by the
// driver, the matrices, the intro's aim point and text slide): none of that depends on
// the pixels, and every scene clears the whole frame before drawing, so the next frame
// in sight comes out the same. No scene touches the scissor test.
void DrawOutOfSight(bool outOfSight);
