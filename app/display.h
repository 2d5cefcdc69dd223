// display.h -- the show's window and its double-buffered OpenGL context.
#pragma once

#include <cstdint>

#include "platform/platform.h"

extern platform::Window* mainWindow;

bool OpenDisplay(const char* title, int32_t width, int32_t height, int32_t colorBits,
                 bool fullscreen);
void CloseDisplay();
intptr_t MainWindowProc(platform::Window* window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam);
