// platform.h -- the operating-system services the show needs, behind one contract.
//
// The portable core (app/, show/, render/, timing/) reaches the OS only through these
// calls. The one exception is audio/: its sound output and its safe file opening are a
// small file per OS beside the library (output_sdl.cpp / output_win32.cpp,
// file_posix.cpp / file_win32.cpp), chosen by the build. platform/linux/ implements them with SDL2
// and GTK 3, platform/win32/ with Win32 and WGL, platform/headless/ without a window (a scripted
// fake for tests, an offscreen GL context for the capture tool). Each program links
// exactly one implementation.
//
// The vocabulary is the one the show was designed around: window messages with a
// message id and two parameters, modal dialogs driven by a dialog procedure, message
// boxes answered with a button id. Everything runs on the program thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "resources/dialog_types.h"

namespace platform {

// ---- Window messages ------------------------------------------------------

inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_INITDIALOG = 0x0110;
inline constexpr uint32_t WM_COMMAND = 0x0111;

inline constexpr uintptr_t VK_ESCAPE = 0x1B;

struct Window;  // the show's one window, opaque to the core

struct Message {
  Window* window = nullptr;
  uint32_t message = WM_NULL;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

using WindowProc = intptr_t (*)(Window* window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

// Takes the next waiting message, if any. A posted quit request arrives as WM_QUIT
// with its exit code in wParam; a close request (window close button, SIGINT,
// SIGTERM) as WM_CLOSE; a key press as WM_KEYDOWN with the key code in wParam; a new
// size of the window's drawable area as WM_SIZE with the width in the low 16 bits of
// lParam and the height in the next 16.
bool PeekMessage(Message& message);
void TranslateMessage(const Message& message);
// Hands the message to the window procedure registered with RegisterWindowClass.
intptr_t DispatchMessage(const Message& message);
// The default handling: WM_CLOSE takes the window off the screen; all else is ignored.
intptr_t DefWindowProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PostQuitMessage(int exitCode);

// ---- Message boxes --------------------------------------------------------

enum MessageBoxFlags : uint32_t {
  MB_OK = 0x00,
  MB_YESNO = 0x04,
  MB_ICONERROR = 0x10,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONINFORMATION = 0x40,
};

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// A modal box with no owner window. Returns the button pressed: IDOK for an OK box,
// IDYES or IDNO for a Yes/No box (Return answers Yes, Escape answers No).
int MessageBox(const char* text, const char* caption, uint32_t flags);

// ---- Launch dialog --------------------------------------------------------

struct Dialog;  // a dialog being shown, opaque to the core

using DialogProc = intptr_t (*)(Dialog* dialog, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

// What DialogBox returns when the dialog cannot be shown at all (no display).
inline constexpr intptr_t kDialogFailed = -1;

// Shows the dialog modally and returns the value given to EndDialog, or kDialogFailed.
// The procedure receives WM_INITDIALOG once, then WM_COMMAND with the control id in
// the low word of wParam for every click; Return sends IDOK and Escape sends IDCANCEL.
intptr_t DialogBox(const DialogTemplate& dialogTemplate, DialogProc procedure);
void CheckDlgButton(Dialog* dialog, int controlId, bool checked);
// Checks checkId and clears the other buttons from firstId to lastId.
void CheckRadioButton(Dialog* dialog, int firstId, int lastId, int checkId);
bool IsDlgButtonChecked(Dialog* dialog, int controlId);
void EndDialog(Dialog* dialog, intptr_t result);

// Ends the process at once with the given code, without the show's shutdown.
[[noreturn]] void ExitProcess(int exitCode);

// ---- Display window and GL context ---------------------------------------

struct PixelFormat {
  int colorBits;  // 16 (5-6-5) or 32 (8-8-8)
  int depthBits;  // a minimum
  bool doubleBuffer;
};

// Each call below stands for one step of opening the display and can fail on its
// own; the platform code says which native step it is.
bool RegisterWindowClass(WindowProc procedure);
// Switches the display to exactly this mode; false when the display does not offer it.
bool ChangeDisplayMode(int width, int height, int colorBits);
void RestoreDisplayMode();
void ShowCursor(bool show);
Window* CreateMainWindow(const char* title, int width, int height, bool fullscreen,
                         const PixelFormat& format);
bool GetDeviceContext(Window* window);
bool ChoosePixelFormat(Window* window, const PixelFormat& format);
bool SetPixelFormat(Window* window, const PixelFormat& format);
bool CreateGLContext(Window* window);
bool MakeGLContextCurrent(Window* window);
// The size in pixels of the window's drawable area (its client area); false when the
// system cannot say.
bool GetClientSize(Window* window, int& width, int& height);
// Shows the window in the foreground with the keyboard focus.
void ShowMainWindow(Window* window);
bool ReleaseGLContext();  // detaches the context from the thread
bool DeleteGLContext();
void SwapBuffers(Window* window);

// Resolves a function of an OpenGL extension in the current context by name; null
// when the context does not offer the extension.
void* GetGLExtensionProc(const char* extension, const char* name);

// ---- Resources of the executable -----------------------------------------

// The stored bytes of bitmap resource `id` as a BMP file (file header included); empty
// when the executable holds no bitmap of that id.
std::span<const uint8_t> FindBitmapResource(uint16_t id);

// ---- The program's own files -------------------------------------------

// The folder that holds the running executable, as a UTF-8 path without a trailing
// separator; empty when the system cannot say.
std::string ExecutableFolder();

// ---- Performance counter --------------------------------------------------

bool QueryPerformanceFrequency(int64_t& frequency);
bool QueryPerformanceCounter(int64_t& counter);

}  // namespace platform
