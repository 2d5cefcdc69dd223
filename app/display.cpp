// display.cpp -- the show's one window and its OpenGL context: the full-screen mode
// change with its windowed fall-back, every failure reported in a box, and the
// window procedure that turns Escape or a close request into the end of the show and
// keeps the picture fitted to the window's size.
#include "app/display.h"

#include "app/program.h"
#include "render/viewport.h"

platform::Window* mainWindow = nullptr;
static bool glContextExists = false;

static bool FailOpen(const char* text) {
  CloseDisplay();
  platform::MessageBox(text, "ERROR", platform::MB_ICONEXCLAMATION);
  return false;
}

bool OpenDisplay(const char* title, int32_t width, int32_t height, int32_t colorBits,
                 bool fullscreen) {
  DisplaySettings.fullscreen = fullscreen;
  const platform::PixelFormat pixelFormat{colorBits, 16, true};

  if (!platform::RegisterWindowClass(MainWindowProc)) {
    platform::MessageBox("Failed To Register The Window Class.", "ERROR",
                         platform::MB_ICONEXCLAMATION);
    return false;
  }

  if (fullscreen) {
    if (!platform::ChangeDisplayMode(width, height, colorBits)) {
      const int answer = platform::MessageBox(
          "Damn the requested fullscreen mode is not supported by\n"
          "your video card. Use windowed mode perhaps ?",
          "Jovo GL", platform::MB_YESNO | platform::MB_ICONEXCLAMATION);
      if (answer != platform::IDYES) {
        platform::MessageBox("Program Will Now Close.", "ERROR", platform::MB_ICONERROR);
        return false;
      }
      DisplaySettings.fullscreen = 0;
    } else {
      platform::ShowCursor(false);
    }
  }

  mainWindow = platform::CreateMainWindow(title, width, height, DisplaySettings.fullscreen != 0,
                                          pixelFormat);
  if (mainWindow == nullptr) return FailOpen("Window creation error.");
  if (!platform::GetDeviceContext(mainWindow)) {
    return FailOpen("Can't create a GL device context, wtf !");
  }
  if (!platform::ChoosePixelFormat(mainWindow, pixelFormat)) {
    return FailOpen("Can't find a suitable PixelFormat, wtf !");
  }
  if (!platform::SetPixelFormat(mainWindow, pixelFormat)) {
    return FailOpen("Damn, can't set the PixelFormat.");
  }
  if (!platform::CreateGLContext(mainWindow)) {
    return FailOpen("Can't create a GL rendering context.");
  }
  glContextExists = true;
  if (!platform::MakeGLContextCurrent(mainWindow)) {
    return FailOpen("Can't activate the GL rendering context.");
  }

  // The picture keeps its 4:3 shape in whatever the window or the screen gives it.
  if (int clientWidth = 0, clientHeight = 0;
      platform::GetClientSize(mainWindow, clientWidth, clientHeight)) {
    SetShowViewport(clientWidth, clientHeight);
  }
  platform::ShowMainWindow(mainWindow);
  return true;
}

void CloseDisplay() {
  if (DisplaySettings.fullscreen) {
    platform::RestoreDisplayMode();
    platform::ShowCursor(true);
  }
  if (glContextExists) {
    if (!platform::ReleaseGLContext()) {
      platform::MessageBox("DC and RC release failed.", "SHUTDOWN ERROR",
                           platform::MB_ICONINFORMATION);
    }
    if (!platform::DeleteGLContext()) {
      platform::MessageBox("Rendering Context release failed.", "SHUTDOWN ERROR",
                           platform::MB_ICONINFORMATION);
    }
    glContextExists = false;
  }
}

intptr_t MainWindowProc(platform::Window* window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam) {
  if (message == platform::WM_CLOSE ||
      (message == platform::WM_KEYDOWN && wParam == platform::VK_ESCAPE)) {
    running = 0;
    platform::PostQuitMessage(0);
  }
  // A resized or maximised window: the picture follows it, still at 4:3. Windows
  // also sends a size while the window is being made, before there is a context.
  if (message == platform::WM_SIZE && glContextExists) {
    const int width = static_cast<int>(lParam & 0xFFFF);
    const int height = static_cast<int>((lParam >> 16) & 0xFFFF);
    if (width > 0 && height > 0) SetShowViewport(width, height);
  }
  return platform::DefWindowProc(window, message, wParam, lParam);
}
