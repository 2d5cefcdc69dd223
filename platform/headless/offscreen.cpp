// offscreen.cpp -- the show drawn without a window: an OSMesa context on Mesa's
// software renderer, pixels read back. Also the headless
// platform's GL extension lookup, which asks the current OSMesa context.
#include "platform/headless/offscreen.h"

#include <GL/osmesa.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/headless/gl_seam.h"
#include "platform/platform.h"

namespace {

OSMesaContext context = nullptr;
std::vector<uint8_t> colorBuffer;  // the image OSMesa draws into, RGBA bytes
int width = 0;
int height = 0;

}  // namespace

namespace offscreen {

bool Open(int newWidth, int newHeight) {
  Close();
  if (newWidth <= 0 || newHeight <= 0) return false;
  // A compatibility context with a 16-bit depth buffer and no stencil or
  // accumulation buffer, as the show asks of a window.
  context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
  if (context == nullptr) return false;
  colorBuffer.assign(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight) * 4, 0);
  if (!OSMesaMakeCurrent(context, colorBuffer.data(), GL_UNSIGNED_BYTE, newWidth, newHeight)) {
    Close();
    return false;
  }
  width = newWidth;
  height = newHeight;
  glViewport(0, 0, width, height);
  return true;
}

bool Resize(int newWidth, int newHeight) {
  if (context == nullptr || newWidth <= 0 || newHeight <= 0) return false;
  colorBuffer.assign(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight) * 4, 0);
  if (!OSMesaMakeCurrent(context, colorBuffer.data(), GL_UNSIGNED_BYTE, newWidth, newHeight)) {
    return false;
  }
  width = newWidth;
  height = newHeight;
  return true;
}

void Close() {
  if (context != nullptr) {
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(context);
    context = nullptr;
  }
  colorBuffer.clear();
  colorBuffer.shrink_to_fit();
  width = 0;
  height = 0;
}

int Width() { return width; }
int Height() { return height; }

std::vector<uint8_t> ReadPixels() {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  if (pixels.empty()) return pixels;
  // Whatever pack settings a test left, rows come back tightly packed.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glPopClientAttrib();
  return pixels;
}

Pixel ReadPixel(int x, int y) {
  Pixel pixel{0, 0, 0, 0};
  if (x < 0 || y < 0 || x >= width || y >= height) return pixel;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
  glPopClientAttrib();
  return pixel;
}

}  // namespace offscreen

namespace platform {

// OSMesa, like GLX, resolves names it has never heard of, so the context's
// extension string decides whether the function exists.
void* GetGLExtensionProc(const char* extension, const char* name) {
  if (extension == nullptr || name == nullptr || OSMesaGetCurrentContext() == nullptr) {
    return nullptr;
  }
  const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!headless::OffersGLExtension(list, extension)) return nullptr;
  return reinterpret_cast<void*>(OSMesaGetProcAddress(name));
}

}  // namespace platform
