// program.cpp -- the program's spine: the launch dialog, start-up, the message loop
// that draws a frame whenever no message is waiting, and the shutdown.
#include "app/program.h"

#include <cstdio>

#include "app/display.h"
#include "audio/music.h"
#include "resources/dialog_template.h"
#include "show/show.h"
#include "show/timeline.h"

#ifdef __EMSCRIPTEN__
// The page's: true while the show waits for a picture that has not arrived (main_web.cpp).
bool HoldShowForPictures();
#endif

#ifdef KV2005_CHECK_FRAMES
#include <cstdlib>

#include "render/gl.h"
#endif

DisplaySettingsFields DisplaySettings;
int32_t running = 1;

// Kept for the whole run: after the loop its wParam is the exit code.
static platform::Message message;

#ifdef KV2005_CHECK_FRAMES
// The test build of the show says on standard error when a new scene begins, and
// stops with code 3 at the first frame that leaves a GL error behind.
static void CheckFrame() {
  static int shownSlot = -1;
  for (int slot = 0; slot < static_cast<int>(timelineSlots.size()); ++slot) {
    if (SlotHolds(timelineSlots[slot], musicSeconds) && slot != shownSlot) {
      std::fprintf(stderr, "scene %d at %.3f s\n", slot + 1, musicSeconds);
      shownSlot = slot;
    }
  }
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    std::fprintf(stderr, "GL error 0x%04X at %.3f s\n", error, musicSeconds);
    std::exit(3);
  }
}
#endif

int WinMain(ModuleInstance*, ModuleInstance*, const char*, int) {
  if (platform::DialogBox(kSetupDialog, SetupDialogProc) == platform::kDialogFailed) {
    std::fprintf(stderr, "kv2005: cannot open the display for the launch dialog\n");
    return 1;
  }

  if (DisplaySettings.colorBits == 16) {
    platform::MessageBox("16 bpp selected... which means... oh well...", "16 bpp sucks hard",
                         platform::MB_ICONEXCLAMATION);
  }

#ifndef __EMSCRIPTEN__
  // Music that cannot play would end the show at once: found out here, it is told
  // before the display changes, rather than after a changed mode and seconds of black
  // loading. The music is still opened for real where it always was, last in StartShow.
  // A page has no mode to change, and its sound output belongs to the accepting click.
  if (!CheckMusic()) {
    platform::MessageBox(MusicFailure().c_str(), "ERROR", platform::MB_ICONEXCLAMATION);
    return 0;
  }
#endif

  if (!OpenDisplay("VSK", DisplaySettings.width, DisplaySettings.height, DisplaySettings.colorBits,
                   DisplaySettings.fullscreen != 0)) {
    return 0;
  }

  StartShow();

  // A frame is drawn only when the queue is empty, so FrameDelta spans every message
  // handled since the previous frame. The frame rate is not limited.
  while (running) {
    if (platform::PeekMessage(message)) {
      if (message.message == platform::WM_QUIT) break;
      platform::TranslateMessage(message);
      platform::DispatchMessage(message);
    } else {
#ifdef __EMSCRIPTEN__
      // A page starts the show before its later pictures have arrived: until one that
      // is due comes, the last frame stays, the music paused, and messages still count.
      if (HoldShowForPictures()) {
        platform::SwapBuffers(mainWindow);
        continue;
      }
#endif
      RunShowFrame();
#ifdef KV2005_CHECK_FRAMES
      CheckFrame();
#endif
      platform::SwapBuffers(mainWindow);
    }
  }

  StopMusic();
  ReleaseShow();
  CloseDisplay();
  // Music that passed the check but still failed to open (the device taken, the file
  // changed in between): once the desktop is back, the viewer learns why the show
  // ended without music; the exit code stays what it is, as callers may rely on it. The
  // show's window goes first, its close taken the default way (hidden or destroyed), so
  // the box is not left standing over a dead black window.
  if (!MusicFailure().empty()) {
    platform::DefWindowProc(mainWindow, platform::WM_CLOSE, 0, 0);
    platform::MessageBox(MusicFailure().c_str(), "ERROR", platform::MB_ICONEXCLAMATION);
  }
  return static_cast<int>(message.wParam);
}

intptr_t SetupDialogProc(platform::Dialog* dialog, uint32_t messageId, uintptr_t wParam, intptr_t) {
  using platform::CheckDlgButton;
  using platform::IsDlgButtonChecked;

  if (messageId == platform::WM_INITDIALOG) {
    CheckDlgButton(dialog, IDC_KUNG_FU, true);
    CheckDlgButton(dialog, IDC_BEER, true);
    CheckDlgButton(dialog, IDC_FULLSCREEN, true);
    platform::CheckRadioButton(dialog, IDC_RESOLUTION_800, IDC_RESOLUTION_1024, IDC_RESOLUTION_800);
    platform::CheckRadioButton(dialog, IDC_DEPTH_16, IDC_DEPTH_32, IDC_DEPTH_32);
    return false;
  }
  if (messageId != platform::WM_COMMAND) return false;

  switch (wParam & 0xFFFF) {
    case platform::IDOK:
      // A checked box keeps the field as it is, so full screen stays at its default.
      if (!IsDlgButtonChecked(dialog, IDC_FULLSCREEN)) DisplaySettings.fullscreen = 0;
      DisplaySettings.colorBits = IsDlgButtonChecked(dialog, IDC_DEPTH_16) ? 16 : 32;
      if (IsDlgButtonChecked(dialog, IDC_RESOLUTION_800)) {
        DisplaySettings.width = 800;
        DisplaySettings.height = 600;
      } else if (IsDlgButtonChecked(dialog, IDC_RESOLUTION_1024)) {
        DisplaySettings.width = 1024;
        DisplaySettings.height = 768;
      }
      platform::EndDialog(dialog, static_cast<intptr_t>(wParam));
      return true;
    case platform::IDCANCEL:
      // Nothing has been opened yet: no window, no music.
      platform::ExitProcess(0);
    default:
      return false;
  }
}

void StartShow() {
  LoadShow();
  // Last, so that nothing loads while the music plays: the animation clock runs ahead
  // of the music by the whole loading time.
  StartMusic();
}
