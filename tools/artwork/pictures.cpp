// pictures.cpp -- the bitmap table: ids, sizes, depths and the painter of each picture.
#include "pictures.h"

#include "painters.h"

const std::array<PictureEntry, 21> pictureTable = {{
    {101, 256, 256, 24, PaintPattern101},       {106, 800, 600, 24, PaintNebula106},
    {121, 512, 512, 24, PaintTitle121},         {122, 1, 1, 24, PaintCubeTint122},
    {131, 256, 256, 24, PaintTunnelWall131},    {138, 800, 657, 24, PaintPartyHall138},
    {169, 255, 98, 16, PaintBanner169},         {180, 365, 343, 24, PaintCubeFace180},
    {182, 512, 512, 24, PaintCubeOverlay182},   {183, 512, 512, 24, PaintInvitation183},
    {197, 512, 512, 24, PaintTunnelOverlay197}, {198, 800, 600, 24, PaintHarbourNight198},
    {201, 800, 600, 24, PaintValleySunset201},  {202, 128, 128, 24, PaintEmblem202},
    {203, 640, 480, 24, PaintCircuitBoard203},  {206, 640, 480, 24, PaintFractalFire206},
    {209, 800, 600, 24, PaintGlacier209},       {210, 640, 480, 24, PaintChromeSpheres210},
    {211, 640, 480, 24, PaintReefCells211},     {212, 800, 600, 24, PaintMistyForest212},
    {213, 640, 427, 24, PaintLiveStage213},
}};
