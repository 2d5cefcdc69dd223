// show.h -- the show's one start-up and its one frame step. The live loop, the capture
// tool, the browser's frame callback and the benchmarks all call these; none of them
// spells out the order itself.
#pragma once

enum class WarmUp { kDraw, kSkip };

// Makes everything the frames draw with, in the order the show needs: the frame timer
// first, so that the loading time counts into the first frame's animSeconds and
// FrameDelta; then the five scene loaders, the intro's first, because its mesh looks
// up the multitexture entry points that every later draw goes through; then, unless
// skipped, the warm-up, so that the first frame on each cue is no slower than the
// frames after it. The GL context must be current. The music is not started here:
// the caller that has a sound output starts it (StartMusic), a capture opens a
// decode stream instead.
void LoadShow(WarmUp warmUp = WarmUp::kDraw);
// One frame: animSeconds and FrameDelta from the frame timer, then the timeline, which
// reads musicSeconds from the music and draws the scene of the moment. The caller
// swaps the buffers or reads the pixels.
void RunShowFrame();
// Frees what start-up made that the GL context does not take with it; runs once at
// shutdown, with the context still current.
void ReleaseShow();
