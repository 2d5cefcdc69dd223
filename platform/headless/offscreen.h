// offscreen.h -- the show drawn without a window: an OpenGL compatibility context on
// Mesa's software renderer (OSMesa), for tests, benchmarks and the capture tool.
#pragma once

#include <cstdint>
#include <vector>

namespace offscreen {

struct Pixel {
  uint8_t r, g, b, a;
};

// Creates an RGBA context of this size with a 16-bit depth buffer and makes it
// current; the viewport is the whole image, as a window's first make-current sets it.
// False when no context can be made.
bool Open(int width, int height);
// Gives the current context an image of a new size, as a window's drawable changes
// with the window; what it drew is lost and the viewport is left as it was.
bool Resize(int width, int height);
// Releases the context and everything made in it.
void Close();

int Width();
int Height();

// Reads the frame just drawn, rows bottom-up as GL gives them.
Pixel ReadPixel(int x, int y);
std::vector<uint8_t> ReadPixels();  // width x height x RGBA

}  // namespace offscreen
