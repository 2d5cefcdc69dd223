// pictures.cpp -- the bitmap table: ids, sizes, depths and the painter of each picture.
#include "pictures.h"

#include <cmath>

#include "painters.h"

namespace {

void Gradient(Image& image) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.At(x, y) = {float(x) / float(image.width), float(y) / float(image.height), 0.5f};
}

void PaleBlue(Image& image) {
  for (Rgb& p : image.pixels) p = {238.0f / 255.0f, 243.0f / 255.0f, 245.0f / 255.0f};
}

}  // namespace

const std::array<PictureSpec, 21> pictureTable = {{
    {101, 256, 256, 24, Gradient},
    {106, 800, 600, 24, Gradient},
    {121, 512, 512, 24, PaintTitle121},
    {122, 1, 1, 24, PaleBlue},
    {131, 256, 256, 24, Gradient},
    {138, 800, 657, 24, Gradient},
    {169, 255, 98, 16, PaintBanner169},
    {180, 365, 343, 24, Gradient},
    {182, 512, 512, 24, PaintCubeOverlay182},
    {183, 512, 512, 24, PaintInvitation183},
    {197, 512, 512, 24, PaintTunnelOverlay197},
    {198, 800, 600, 24, Gradient},
    {201, 800, 600, 24, Gradient},
    {202, 128, 128, 24, PaintEmblem202},
    {203, 640, 480, 24, Gradient},
    {206, 640, 480, 24, Gradient},
    {209, 800, 600, 24, Gradient},
    {210, 640, 480, 24, Gradient},
    {211, 640, 480, 24, Gradient},
    {212, 800, 600, 24, Gradient},
    {213, 640, 427, 24, Gradient},
}};
