// platform_sdl.cpp -- the platform contract on Linux with SDL2: the window, its GL
// context, the event queue and the performance counter.
//
// How the show's window steps map onto SDL, where they are not one to one:
// - registering the window class is initialising SDL's video subsystem;
// - a full-screen mode is "changed" when the display lists exactly that width and
//   height (X11 cannot change the colour depth, so the depth goes to the GL pixel
//   format only); SDL switches the mode when it creates the full-screen window, and
//   switches back when the window leaves full screen or SDL shuts down;
// - on X11 the GL visual is picked when the window is created, so the pixel format's
//   sizes are handed to SDL just before; choosing the pixel format is making sure a
//   GL driver is loaded for the window, setting it is asking for a compatibility
//   (legacy) context, never a core profile;
// - the device context is the window's native handle;
// - the quit message is an SDL user event that carries its exit code; SDL_QUIT (the
//   window's close button, SIGINT, SIGTERM) is the close request, and so is SIGHUP (the
//   terminal closed), which SDL leaves alone; a window whose size
//   changed sends WM_SIZE with the size of its GL drawable;
// - the default handling of a close request hides the window; SDL destroys it at exit;
// - GLX hands out a pointer for any function name, so an extension's functions are
//   looked up only when the context's extension string lists the extension.
#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/linux/display_lost.h"
#include "platform/platform.h"
#include "resources/embedded_bitmaps.h"

namespace {

platform::WindowProc windowProc = nullptr;
Uint32 quitEventType = static_cast<Uint32>(-1);
SDL_Window* window = nullptr;
SDL_GLContext glContext = nullptr;

platform::Window* AsWindow(SDL_Window* sdlWindow) {
  return reinterpret_cast<platform::Window*>(sdlWindow);
}

void ShutDownSdl() { SDL_Quit(); }

volatile std::sig_atomic_t hungUp = 0;

void OnHangUp(int) { hungUp = 1; }

// Closing the terminal the show was started from ends it as SIGINT and SIGTERM do, with
// the normal shutdown that gives back a changed display mode. Installed when SDL
// installs its own for those two, and like them only over the default action: a
// hang-up ignored from the start (nohup) stays ignored.
void CloseOnHangUp() {
  struct sigaction current {};
  if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction onHangUp {};
  onHangUp.sa_handler = OnHangUp;
  sigemptyset(&onHangUp.sa_mask);
  sigaction(SIGHUP, &onHangUp, nullptr);
}

// The virtual-key code of a key, as the window procedure expects it.
uintptr_t VirtualKey(SDL_Keycode key) {
  if (key == SDLK_ESCAPE) return platform::VK_ESCAPE;
  if (key > 0 && key < 128) return static_cast<uintptr_t>(std::toupper(key));
  return 0;
}

}  // namespace

namespace platform {

bool RegisterWindowClass(WindowProc procedure) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  platform_linux::ReportLostDisplay();
  CloseOnHangUp();
  std::atexit(ShutDownSdl);
  quitEventType = SDL_RegisterEvents(1);
  if (quitEventType == static_cast<Uint32>(-1)) return false;
  windowProc = procedure;
  return true;
}

bool ChangeDisplayMode(int width, int height, int) {
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height) {
      return true;
    }
  }
  return false;
}

void RestoreDisplayMode() {
  if (window != nullptr) SDL_SetWindowFullscreen(window, 0);
}

void ShowCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

Window* CreateMainWindow(const char* title, int width, int height, bool fullscreen,
                         const PixelFormat& format) {
  const bool highColour = format.colorBits == 16;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, highColour ? 5 : 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, highColour ? 6 : 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, highColour ? 5 : 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.doubleBuffer ? 1 : 0);

  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN |
                       (fullscreen ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_RESIZABLE);
  window = SDL_CreateWindow(title, 0, 0, width, height, flags);
  return AsWindow(window);
}

bool GetDeviceContext(Window*) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE;
}

bool ChoosePixelFormat(Window*, const PixelFormat&) { return SDL_GL_LoadLibrary(nullptr) == 0; }

bool SetPixelFormat(Window*, const PixelFormat&) {
  return SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY) ==
         0;
}

bool CreateGLContext(Window*) {
  glContext = SDL_GL_CreateContext(window);
  return glContext != nullptr;
}

bool MakeGLContextCurrent(Window*) { return SDL_GL_MakeCurrent(window, glContext) == 0; }

void ShowMainWindow(Window*) {
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  SDL_SetWindowInputFocus(window);
}

bool GetClientSize(Window*, int& width, int& height) {
  if (window == nullptr) return false;
  SDL_GL_GetDrawableSize(window, &width, &height);
  return width > 0 && height > 0;
}

bool ReleaseGLContext() { return SDL_GL_MakeCurrent(window, nullptr) == 0; }

bool DeleteGLContext() {
  SDL_GL_DeleteContext(glContext);
  glContext = nullptr;
  return true;
}

void SwapBuffers(Window*) { SDL_GL_SwapWindow(window); }

void* GetGLExtensionProc(const char* extension, const char* name) {
  if (!SDL_GL_ExtensionSupported(extension)) return nullptr;
  return SDL_GL_GetProcAddress(name);
}

bool PeekMessage(Message& message) {
  if (hungUp != 0) {
    hungUp = 0;
    message = Message{AsWindow(window), WM_CLOSE, 0, 0};
    return true;
  }
  SDL_Event event;
  if (!SDL_PollEvent(&event)) return false;
  message = Message{AsWindow(window), WM_NULL, 0, 0};
  if (event.type == quitEventType) {
    message.message = WM_QUIT;
    message.wParam = static_cast<uintptr_t>(event.user.code);
  } else if (event.type == SDL_QUIT) {
    message.message = WM_CLOSE;
  } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    // The GL drawable, which is larger than the window's size in points on a scaled
    // display.
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    message.message = WM_SIZE;
    message.lParam = static_cast<intptr_t>((width & 0xFFFF) | (height & 0xFFFF) << 16);
  } else if (event.type == SDL_KEYDOWN) {
    message.message = WM_KEYDOWN;
    message.wParam = VirtualKey(event.key.keysym.sym);
  }
  return true;
}

void TranslateMessage(const Message&) {}

intptr_t DispatchMessage(const Message& message) {
  if (windowProc == nullptr) return 0;
  return windowProc(message.window, message.message, message.wParam, message.lParam);
}

intptr_t DefWindowProc(Window*, uint32_t message, uintptr_t, intptr_t) {
  if (message == WM_CLOSE && window != nullptr) SDL_HideWindow(window);
  return 0;
}

void PostQuitMessage(int exitCode) {
  SDL_Event event{};
  event.type = quitEventType;
  event.user.code = exitCode;
  SDL_PushEvent(&event);
}

bool QueryPerformanceFrequency(int64_t& frequency) {
  frequency = static_cast<int64_t>(SDL_GetPerformanceFrequency());
  return frequency != 0;
}

bool QueryPerformanceCounter(int64_t& counter) {
  counter = static_cast<int64_t>(SDL_GetPerformanceCounter());
  return counter != 0;
}

[[noreturn]] void ExitProcess(int exitCode) { std::exit(exitCode); }

// No resource section of the OS's: the bitmaps the build assembled into the program.
std::span<const uint8_t> FindBitmapResource(uint16_t id) {
  return resources::FindEmbeddedBitmap(id);
}

std::string ExecutableFolder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) return {};
  path.resize(static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace platform
