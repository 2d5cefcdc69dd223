// viewport.h -- where the show's 4:3 picture sits in a drawable of any size: as large
// as fits, centred, with black bars on the two sides it does not fill.
#pragma once

struct ViewportRect {
  int x, y, width, height;  // GL window coordinates: x, y is the lower left corner
};

// The largest 4:3 rectangle centred in a drawable of this size.
ViewportRect FitShowViewport(int drawableWidth, int drawableHeight);
// Sets the GL viewport to FitShowViewport of this drawable and keeps the drawable's
// size for PaintViewportBars.
void SetShowViewport(int drawableWidth, int drawableHeight);
// Clears the bars around the viewport to black, leaving every GL state as it was.
// A scene's own clear covers the whole drawable, bars too; this runs after it.
void PaintViewportBars();
