// resize_window.cpp -- a test tool run under Wine: gives the top-level window with this
// title a client area of this size, as a viewer dragging its frame would.
//
//   resize_window.exe TITLE WIDTH HEIGHT
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: resize_window TITLE WIDTH HEIGHT\n");
    return 2;
  }
  HWND window = FindWindowA(nullptr, argv[1]);
  if (window == nullptr) {
    std::fprintf(stderr, "no window named %s\n", argv[1]);
    return 1;
  }
  RECT frame{0, 0, std::atoi(argv[2]), std::atoi(argv[3])};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
  return SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)
             ? 0
             : 1;
}
