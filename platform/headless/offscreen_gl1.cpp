// offscreen_gl1.cpp -- the show drawn without a window through our GL 1.x subset
// (gl1/): an OpenGL ES 3 context on Mesa's software renderer through EGL's
// surfaceless platform, with a pbuffer as the frame. The same contract as the OSMesa
// context beside it, so that a driver built against the subset (the capture tool's
// second build, the subset's tests) draws exactly as the one built against Mesa's
// GL 1.x. Also the headless platform's GL extension lookup, which answers with the
// subset's own functions.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "gl1/gl1.h"
#include "platform/headless/gl_seam.h"
#include "platform/headless/offscreen.h"
#include "platform/platform.h"

namespace {

EGLDisplay display = EGL_NO_DISPLAY;
EGLSurface surface = EGL_NO_SURFACE;
EGLContext context = EGL_NO_CONTEXT;
EGLConfig surfaceConfig = nullptr;
bool layerStarted = false;
int width = 0;
int height = 0;

// Mesa's surfaceless platform needs no display server; asked for by name, so no
// EGL_PLATFORM variable is needed.
EGLDisplay OpenDisplay() {
  const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) return EGL_NO_DISPLAY;
  return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// An RGBA8 pbuffer config for ES 3 whose depth buffer is as close to 16 bits as
// there is: the OSMesa context and a window ask for 16, and the comparison of the
// two should not hinge on depth precision.
EGLConfig ChooseConfig() {
  const EGLint attributes[] = {EGL_SURFACE_TYPE,
                               EGL_PBUFFER_BIT,
                               EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_ES3_BIT,
                               EGL_RED_SIZE,
                               8,
                               EGL_GREEN_SIZE,
                               8,
                               EGL_BLUE_SIZE,
                               8,
                               EGL_ALPHA_SIZE,
                               8,
                               EGL_DEPTH_SIZE,
                               16,
                               EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(display, attributes, nullptr, 0, &count) || count == 0) return nullptr;
  std::vector<EGLConfig> configs(static_cast<size_t>(count));
  eglChooseConfig(display, attributes, configs.data(), count, &count);
  EGLConfig best = nullptr;
  EGLint bestDepth = 0;
  for (EGLConfig config : configs) {
    EGLint depth = 0, red = 0, alpha = 0;
    eglGetConfigAttrib(display, config, EGL_DEPTH_SIZE, &depth);
    eglGetConfigAttrib(display, config, EGL_RED_SIZE, &red);
    eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &alpha);
    if (red != 8 || alpha != 8) continue;
    if (best == nullptr || depth < bestDepth) {
      best = config;
      bestDepth = depth;
    }
  }
  return best;
}

std::vector<uint8_t> Read(int x, int y, int w, int h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  gl1::glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  gl1::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl1::glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl1::glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  gl1::glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  gl1::glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  gl1::glPopClientAttrib();
  return pixels;
}

}  // namespace

namespace offscreen {

bool Open(int newWidth, int newHeight) {
  Close();
  if (newWidth <= 0 || newHeight <= 0) return false;
  // The display stays initialised once opened: EGL gives the process the same one
  // each time, and terminating it would unload Mesa's driver, after which the leak
  // checker can no longer tell the driver's own allocations from ours.
  if (display == EGL_NO_DISPLAY) {
    display = OpenDisplay();
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
      display = EGL_NO_DISPLAY;
      return false;
    }
  }
  const EGLConfig config = ChooseConfig();
  surfaceConfig = config;
  if (config == nullptr || !eglBindAPI(EGL_OPENGL_ES_API)) {
    Close();
    return false;
  }
  const EGLint surfaceAttributes[] = {EGL_WIDTH, newWidth, EGL_HEIGHT, newHeight, EGL_NONE};
  surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                      EGL_NONE};
  context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(display, surface, surface, context)) {
    Close();
    return false;
  }
  width = newWidth;
  height = newHeight;
  layerStarted = gl1::Start();
  if (!layerStarted) {
    Close();
    return false;
  }
  gl1::glViewport(0, 0, width, height);
  return true;
}

// A new drawable of the new size for the same context, as a window's surface changes
// size under its context; its content starts cleared.
bool Resize(int newWidth, int newHeight) {
  if (context == EGL_NO_CONTEXT || newWidth <= 0 || newHeight <= 0) return false;
  const EGLint surfaceAttributes[] = {EGL_WIDTH, newWidth, EGL_HEIGHT, newHeight, EGL_NONE};
  const EGLSurface resized = eglCreatePbufferSurface(display, surfaceConfig, surfaceAttributes);
  if (resized == EGL_NO_SURFACE) return false;
  if (!eglMakeCurrent(display, resized, resized, context)) {
    eglDestroySurface(display, resized);
    return false;
  }
  eglDestroySurface(display, surface);
  surface = resized;
  width = newWidth;
  height = newHeight;
  return true;
}

void Close() {
  if (layerStarted) gl1::Stop();
  layerStarted = false;
  if (display != EGL_NO_DISPLAY) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  }
  surface = EGL_NO_SURFACE;
  context = EGL_NO_CONTEXT;
  surfaceConfig = nullptr;
  width = 0;
  height = 0;
}

int Width() { return width; }
int Height() { return height; }

std::vector<uint8_t> ReadPixels() {
  if (width == 0 || height == 0) return {};
  return Read(0, 0, width, height);
}

Pixel ReadPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  const std::vector<uint8_t> pixel = Read(x, y, 1, 1);
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

}  // namespace offscreen

namespace platform {

// The subset's functions are linked in: the lookup is the subset's own, behind its
// extension string.
void* GetGLExtensionProc(const char* extension, const char* name) {
  if (extension == nullptr || name == nullptr || !layerStarted) return nullptr;
  const auto* list = reinterpret_cast<const char*>(gl1::glGetString(GL_EXTENSIONS));
  if (!headless::OffersGLExtension(list, extension)) return nullptr;
  return gl1::LookUpFunction(name);
}

}  // namespace platform
