// pictures.cpp -- the bitmap table: ids, sizes, depths and the painter of each picture.
#include "pictures.h"

#include "painters.h"
#include "resources/bitmap_ids.h"

// The emblem (202) is loaded by no scene: the executable carries the whole resource
// set, 101 to 213, that the show was made with, and the emblem is its part of the
// party's look. The desktop icons are painted from the same emblem.
const std::array<PictureEntry, 21> pictureTable = {{
    {kMeshPatternBitmap, 256, 256, 24, PaintPattern101},
    {kNebulaBitmap, 800, 600, 24, PaintNebula106},
    {kTitleBitmap, 512, 512, 24, PaintTitle121},
    {kCubeTintBitmap, 1, 1, 24, PaintCubeTint122},
    {kTunnelWallBitmap, 256, 256, 24, PaintTunnelWall131},
    {kPartyHallBitmap, 800, 657, 24, PaintPartyHall138},
    {kBannerBitmap, 255, 98, 16, PaintBanner169},
    {kCubeFaceBitmap, 365, 343, 24, PaintCubeFace180},
    {kCubeOverlayBitmap, 512, 512, 24, PaintCubeOverlay182},
    {kInvitationBitmap, 512, 512, 24, PaintInvitation183},
    {kTunnelOverlayBitmap, 512, 512, 24, PaintTunnelOverlay197},
    {kHarbourBitmap, 800, 600, 24, PaintHarbourNight198},
    {kValleyBitmap, 800, 600, 24, PaintValleySunset201},
    {kEmblemBitmap, 128, 128, 24, PaintEmblem202},
    {kCircuitBitmap, 640, 480, 24, PaintCircuitBoard203},
    {kFireBitmap, 640, 480, 24, PaintFractalFire206},
    {kGlacierBitmap, 800, 600, 24, PaintGlacier209},
    {kSpheresBitmap, 640, 480, 24, PaintChromeSpheres210},
    {kReefBitmap, 640, 480, 24, PaintReefCells211},
    {kForestBitmap, 800, 600, 24, PaintMistyForest212},
    {kStageBitmap, 640, 427, 24, PaintLiveStage213},
}};
