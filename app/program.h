// program.h -- the program's flow: launch dialog, start-up, message loop, shutdown.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The screen mode chosen in the launch dialog.
struct DisplaySettingsFields {
  int32_t width = 800;
  int32_t height = 600;
  int32_t colorBits = 32;  // 16 or 32
  int32_t fullscreen = 1;  // non-zero: change the display mode and use a popup window
};
extern DisplaySettingsFields DisplaySettings;

// The message loop goes on while this is set; the window procedure clears it.
extern int32_t running;

struct ModuleInstance;  // the program's own module; unused on Linux

int WinMain(ModuleInstance* instance, ModuleInstance* previousInstance, const char* commandLine,
            int showCommand);
intptr_t SetupDialogProc(platform::Dialog* dialog, uint32_t message, uintptr_t wParam,
                         intptr_t lParam);
// The show's start-up (show/show.h's LoadShow), then the music.
void StartShow();
