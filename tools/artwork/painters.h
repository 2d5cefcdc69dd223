// painters.h -- one painter per bitmap; each fills an Image of its picture's size.
#pragma once

#include "image.h"
#include "mask.h"

// Lettering (white on black, for additive overlays) and the dialog banner: paint_text.cpp.
void PaintTitle121(Image& image);
void PaintInvitation183(Image& image);
void PaintCubeOverlay182(Image& image);
void PaintTunnelOverlay197(Image& image);
void PaintBanner169(Image& image);
void PaintEmblem202(Image& image);
// The emblem alone, scaled to the (square) image and painted over what it holds; `shape`
// receives its outline's coverage, for icons that are transparent around it.
void PaintEmblem(Image& image, Mask& shape);

// Textures for geometry: paint_textures.cpp.
void PaintPattern101(Image& image);
void PaintCubeTint122(Image& image);
void PaintTunnelWall131(Image& image);
void PaintCubeFace180(Image& image);

// Full-screen pictures of the party's world: paint_places.cpp and paint_abstract.cpp.
void PaintHarbourNight198(Image& image);
void PaintPartyHall138(Image& image);
void PaintValleySunset201(Image& image);
void PaintCircuitBoard203(Image& image);
void PaintFractalFire206(Image& image);
void PaintGlacier209(Image& image);
void PaintChromeSpheres210(Image& image);
void PaintReefCells211(Image& image);
void PaintNebula106(Image& image);
void PaintMistyForest212(Image& image);
void PaintLiveStage213(Image& image);
