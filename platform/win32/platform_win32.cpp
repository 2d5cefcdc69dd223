// platform_win32.cpp -- the platform contract on Windows: every call is the Win32
// call of the same name (USER32, GDI32, WGL, KERNEL32), over the show's one window
// class "OpenGL", its private device context and a WGL context.
//
// Where the mapping is not one to one:
// - the window and dialog handles are the contract's opaque Window and Dialog;
// - a message taken by PeekMessage is dispatched with DispatchMessageA, and messages
//   Windows sends reach the window procedure directly, through the native procedure
//   that hands them on unchanged;
// - a close request (close box, Alt+F4, the window manager) is the system command
//   SC_CLOSE; it is turned into a WM_CLOSE posted to the queue, so that the loop takes
//   the close request itself, as on Linux, and the show ends with code 0;
// - both buttons of the launch dialog's template are default push buttons, which
//   leaves the dialog manager free to give Return to either: IDOK is made the
//   default, so Return accepts as it does on Linux;
// - the banner (bitmap 169) is wider than its frame at its stored size: it is drawn
//   scaled into the frame the template gives it;
// - the labels beside the two disabled check boxes are those boxes' text, so they are
//   greyed with them;
// - wglGetProcAddress is asked only once the context's extension string lists the
//   extension, as on every other platform.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.h"

// <windows.h> names many of the contract's names as macros (PeekMessage, WM_CLOSE,
// IDOK, WS_CHILD, ...); the contract is included first and the macros are dropped
// after, so that the contract's constants, which have the same values, are the ones
// used here.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#undef PeekMessage
#undef DispatchMessage
#undef DefWindowProc
#undef MessageBox
#undef DialogBox
#undef WM_NULL
#undef WM_CLOSE
#undef WM_QUIT
#undef WM_KEYDOWN
#undef WM_INITDIALOG
#undef WM_COMMAND
#undef VK_ESCAPE
#undef MB_OK
#undef MB_YESNO
#undef MB_ICONERROR
#undef MB_ICONEXCLAMATION
#undef MB_ICONINFORMATION
#undef IDOK
#undef IDCANCEL
#undef IDYES
#undef IDNO

#include <GL/gl.h>

namespace {

constexpr const char* kWindowClass = "OpenGL";
constexpr int kProgramIcon = 1;  // the icon group in version.rc

platform::WindowProc windowProc = nullptr;
platform::DialogProc dialogProc = nullptr;
const DialogTemplate* shownDialog = nullptr;
HBITMAP fittedBanner = nullptr;

HINSTANCE appInstance = nullptr;
HWND mainWindow = nullptr;
HDC windowDC = nullptr;
HGLRC glContext = nullptr;
int pixelFormat = 0;
MSG lastMessage{};  // the last one taken, for its time and cursor position

HWND AsHandle(platform::Window* window) { return reinterpret_cast<HWND>(window); }
HWND AsHandle(platform::Dialog* dialog) { return reinterpret_cast<HWND>(dialog); }

MSG NativeMessage(const platform::Message& message) {
  MSG native = lastMessage;
  native.hwnd = AsHandle(message.window);
  native.message = message.message;
  native.wParam = static_cast<WPARAM>(message.wParam);
  native.lParam = static_cast<LPARAM>(message.lParam);
  return native;
}

LRESULT CALLBACK NativeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (windowProc == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  // The close box, Alt+F4 and the window manager's close all come as this system
  // command, which would send WM_CLOSE from inside the handling of another message.
  // The contract's close request is a WM_CLOSE taken from the queue, so it is posted.
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
    PostMessageA(window, platform::WM_CLOSE, 0, 0);
    return 0;
  }
  return windowProc(reinterpret_cast<platform::Window*>(window), message, wParam, lParam);
}

PIXELFORMATDESCRIPTOR Descriptor(const platform::PixelFormat& format) {
  PIXELFORMATDESCRIPTOR descriptor{};
  descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  descriptor.nVersion = 1;
  descriptor.dwFlags =
      PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (format.doubleBuffer ? PFD_DOUBLEBUFFER : 0);
  descriptor.iPixelType = PFD_TYPE_RGBA;
  descriptor.cColorBits = static_cast<BYTE>(format.colorBits);
  descriptor.cDepthBits = static_cast<BYTE>(format.depthBits);
  descriptor.iLayerType = PFD_MAIN_PLANE;
  return descriptor;
}

// The banner control keeps the frame the template gives it, and the picture is
// scaled to fit inside the frame's border.
void FitBanner(HWND dialog) {
  for (const DialogControl& control : shownDialog->controls) {
    if (control.kind != ControlKind::Bitmap) continue;
    HWND banner = nullptr;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) {
        banner = child;
        break;
      }
    }
    if (banner == nullptr) return;
    RECT frame{control.x, control.y, control.x + control.cx, control.y + control.cy};
    MapDialogRect(dialog, &frame);
    RECT border{0, 0, 0, 0};
    AdjustWindowRectEx(&border, static_cast<DWORD>(GetWindowLongA(banner, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(banner, GWL_EXSTYLE)));
    const int width = (frame.right - frame.left) - (border.right - border.left);
    const int height = (frame.bottom - frame.top) - (border.bottom - border.top);
    if (width <= 0 || height <= 0) return;

    // Halftone scaling from the stored picture keeps its lettering readable.
    HBITMAP stored = static_cast<HBITMAP>(LoadImageA(
        appInstance, MAKEINTRESOURCEA(control.bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (stored == nullptr) return;
    BITMAP info{};
    GetObjectA(stored, sizeof info, &info);
    HDC screen = GetDC(nullptr);
    HDC source = CreateCompatibleDC(screen);
    HDC target = CreateCompatibleDC(screen);
    fittedBanner = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldSource = SelectObject(source, stored);
    HGDIOBJ oldTarget = SelectObject(target, fittedBanner);
    SetStretchBltMode(target, HALFTONE);
    SetBrushOrgEx(target, 0, 0, nullptr);
    StretchBlt(target, 0, 0, width, height, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(source, oldSource);
    SelectObject(target, oldTarget);
    DeleteDC(source);
    DeleteDC(target);
    ReleaseDC(nullptr, screen);
    DeleteObject(stored);

    HANDLE previous = reinterpret_cast<HANDLE>(
        SendMessageA(banner, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(fittedBanner)));
    if (previous != nullptr && previous != fittedBanner) DeleteObject(previous);
    SetWindowPos(banner, nullptr, frame.left, frame.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
}

// The children stand in the template's order; a label that is a disabled box's text
// is greyed with it, as the box's own text would be.
void GreyLabelsOfDisabledBoxes(HWND dialog) {
  size_t index = 0;
  for (HWND child = GetWindow(dialog, GW_CHILD);
       child != nullptr && index < shownDialog->controls.size();
       child = GetWindow(child, GW_HWNDNEXT), ++index) {
    if (DrawnGreyed(shownDialog->controls, index)) EnableWindow(child, FALSE);
  }
}

INT_PTR CALLBACK NativeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == platform::WM_INITDIALOG) {
    FitBanner(dialog);
    GreyLabelsOfDisabledBoxes(dialog);
    SendMessageA(dialog, DM_SETDEFID, platform::IDOK, 0);
  }
  if (dialogProc == nullptr) return FALSE;
  return dialogProc(reinterpret_cast<platform::Dialog*>(dialog), message, wParam, lParam);
}

// Windows' box wraps a line that is wider than its text area by itself, and that area
// is narrower than some of the show's lines (under Wine, whatever the screen): a line
// break the text makes inside a sentence then comes right after the box's own, and
// leaves a word or two alone on a line ("supported by" / "your video card"). Such a
// break, with no sentence ending before it and the sentence going on in lower case
// after it, is handed to the box as a space: the words stay the text's, and the box
// wraps them where its width needs.
std::string BoxText(std::string_view text) {
  std::string flowing(text);
  for (size_t at = flowing.find('\n'); at != std::string::npos; at = flowing.find('\n', at + 1)) {
    if (at == 0 || at + 1 >= flowing.size()) continue;
    const char before = flowing[at - 1];
    const char after = flowing[at + 1];
    const bool sentenceEnds = before == '.' || before == '?' || before == '!' || before == ':';
    if (!sentenceEnds && before != ' ' && after >= 'a' && after <= 'z') flowing[at] = ' ';
  }
  return flowing;
}

}  // namespace

namespace platform {

// ---- Window messages ------------------------------------------------------

bool PeekMessage(Message& message) {
  if (!PeekMessageA(&lastMessage, nullptr, 0, 0, PM_REMOVE)) return false;
  message = Message{reinterpret_cast<Window*>(lastMessage.hwnd), lastMessage.message,
                    static_cast<uintptr_t>(lastMessage.wParam),
                    static_cast<intptr_t>(lastMessage.lParam)};
  return true;
}

void TranslateMessage(const Message& message) {
  const MSG native = NativeMessage(message);
  ::TranslateMessage(&native);
}

intptr_t DispatchMessage(const Message& message) {
  const MSG native = NativeMessage(message);
  return DispatchMessageA(&native);
}

intptr_t DefWindowProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return DefWindowProcA(AsHandle(window), message, static_cast<WPARAM>(wParam),
                        static_cast<LPARAM>(lParam));
}

void PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

// ---- Message boxes --------------------------------------------------------

int MessageBox(const char* text, const char* caption, uint32_t flags) {
  return MessageBoxA(nullptr, BoxText(text).c_str(), caption, flags);
}

// ---- Launch dialog --------------------------------------------------------

intptr_t DialogBox(const DialogTemplate& dialogTemplate, DialogProc procedure) {
  appInstance = GetModuleHandleA(nullptr);
  dialogProc = procedure;
  shownDialog = &dialogTemplate;
  const INT_PTR result = DialogBoxParamA(appInstance, MAKEINTRESOURCEA(dialogTemplate.resourceId),
                                         nullptr, NativeDialogProc, 0);
  dialogProc = nullptr;
  shownDialog = nullptr;
  if (fittedBanner != nullptr) {
    DeleteObject(fittedBanner);
    fittedBanner = nullptr;
  }
  return result == -1 ? kDialogFailed : result;
}

void CheckDlgButton(Dialog* dialog, int controlId, bool checked) {
  ::CheckDlgButton(AsHandle(dialog), controlId, checked ? BST_CHECKED : BST_UNCHECKED);
}

void CheckRadioButton(Dialog* dialog, int firstId, int lastId, int checkId) {
  ::CheckRadioButton(AsHandle(dialog), firstId, lastId, checkId);
}

bool IsDlgButtonChecked(Dialog* dialog, int controlId) {
  return ::IsDlgButtonChecked(AsHandle(dialog), controlId) == BST_CHECKED;
}

void EndDialog(Dialog* dialog, intptr_t result) { ::EndDialog(AsHandle(dialog), result); }

// The C runtime's exit, as the show's Cancel has always ended.
[[noreturn]] void ExitProcess(int exitCode) { std::exit(exitCode); }

// ---- Display window and GL context ---------------------------------------

bool RegisterWindowClass(WindowProc procedure) {
  appInstance = GetModuleHandleA(nullptr);
  windowProc = procedure;
  WNDCLASSA windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  windowClass.lpfnWndProc = NativeWindowProc;
  windowClass.hInstance = appInstance;
  // The program's own emblem in the caption and the task bar, as in Explorer.
  windowClass.hIcon = LoadIconA(appInstance, MAKEINTRESOURCEA(kProgramIcon));
  if (windowClass.hIcon == nullptr) windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kWindowClass;
  return RegisterClassA(&windowClass) != 0;
}

// Only a mode the display lists, at exactly this size and depth, is asked for, and it
// is tested before it is set: recent Windows versions refuse an unlisted size more
// strictly, and a refusal found here leads to the windowed question like any other.
bool ChangeDisplayMode(int width, int height, int colorBits) {
  bool listed = false;
  DEVMODEA offered{};
  offered.dmSize = sizeof(DEVMODEA);
  for (DWORD index = 0; !listed && EnumDisplaySettingsA(nullptr, index, &offered); ++index) {
    listed = offered.dmPelsWidth == static_cast<DWORD>(width) &&
             offered.dmPelsHeight == static_cast<DWORD>(height) &&
             offered.dmBitsPerPel == static_cast<DWORD>(colorBits);
  }
  if (!listed) return false;
  DEVMODEA mode{};
  mode.dmSize = sizeof(DEVMODEA);
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmPelsWidth = static_cast<DWORD>(width);
  mode.dmPelsHeight = static_cast<DWORD>(height);
  mode.dmBitsPerPel = static_cast<DWORD>(colorBits);
  if (ChangeDisplaySettingsA(&mode, CDS_TEST) != DISP_CHANGE_SUCCESSFUL) return false;
  return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

void RestoreDisplayMode() { ChangeDisplaySettingsA(nullptr, 0); }

void ShowCursor(bool show) { ::ShowCursor(show ? TRUE : FALSE); }

Window* CreateMainWindow(const char* title, int width, int height, bool fullscreen,
                         const PixelFormat&) {
  const DWORD extendedStyle = fullscreen ? WS_EX_APPWINDOW : WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
  const DWORD style = fullscreen ? WS_POPUP : WS_OVERLAPPEDWINDOW;
  RECT rectangle{0, 0, width, height};
  AdjustWindowRectEx(&rectangle, style, FALSE, extendedStyle);
  const int outerWidth = rectangle.right - rectangle.left;
  const int outerHeight = rectangle.bottom - rectangle.top;
  // A window on the desktop is centred on the screen.
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  const int x = fullscreen ? 0 : (screenWidth - outerWidth) / 2;
  const int y = fullscreen ? 0 : (screenHeight - outerHeight) / 2;
  mainWindow =
      CreateWindowExA(extendedStyle, kWindowClass, title, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                      x, y, outerWidth, outerHeight, nullptr, nullptr, appInstance, nullptr);
  // Windows makes a window no larger than the screen and its frame allow (1024 x 768
  // with a frame on a 1024 x 768 desktop, or after Yes to a refused mode on a smaller
  // one): it is centred again at the size it was given, and the picture keeps its shape
  // inside it.
  RECT given{};
  if (mainWindow != nullptr && !fullscreen && GetWindowRect(mainWindow, &given) &&
      (given.right - given.left != outerWidth || given.bottom - given.top != outerHeight)) {
    SetWindowPos(mainWindow, nullptr, (screenWidth - (given.right - given.left)) / 2,
                 (screenHeight - (given.bottom - given.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return reinterpret_cast<Window*>(mainWindow);
}

bool GetDeviceContext(Window* window) {
  windowDC = GetDC(AsHandle(window));
  return windowDC != nullptr;
}

bool ChoosePixelFormat(Window*, const PixelFormat& format) {
  const PIXELFORMATDESCRIPTOR descriptor = Descriptor(format);
  pixelFormat = ::ChoosePixelFormat(windowDC, &descriptor);
  return pixelFormat != 0;
}

bool SetPixelFormat(Window*, const PixelFormat& format) {
  const PIXELFORMATDESCRIPTOR descriptor = Descriptor(format);
  return ::SetPixelFormat(windowDC, pixelFormat, &descriptor) != FALSE;
}

bool CreateGLContext(Window*) {
  glContext = wglCreateContext(windowDC);
  return glContext != nullptr;
}

bool MakeGLContextCurrent(Window*) { return wglMakeCurrent(windowDC, glContext) != FALSE; }

bool GetClientSize(Window* window, int& width, int& height) {
  RECT client{};
  if (!GetClientRect(AsHandle(window), &client)) return false;
  width = client.right - client.left;
  height = client.bottom - client.top;
  return width > 0 && height > 0;
}

void ShowMainWindow(Window* window) {
  ShowWindow(AsHandle(window), SW_SHOW);
  SetForegroundWindow(AsHandle(window));
  SetFocus(AsHandle(window));
}

bool ReleaseGLContext() { return wglMakeCurrent(nullptr, nullptr) != FALSE; }

bool DeleteGLContext() {
  const bool deleted = wglDeleteContext(glContext) != FALSE;
  glContext = nullptr;
  return deleted;
}

void SwapBuffers(Window*) { ::SwapBuffers(windowDC); }

void* GetGLExtensionProc(const char* extension, const char* name) {
  const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (list == nullptr) return nullptr;
  const std::string_view wanted(extension);
  bool listed = false;
  for (std::string_view rest(list); !rest.empty() && !listed;) {
    const size_t end = rest.find(' ');
    listed = rest.substr(0, end) == wanted;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  if (!listed) return nullptr;
  return reinterpret_cast<void*>(wglGetProcAddress(name));
}

// ---- The program's own files -------------------------------------------

std::string ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return {};
  path.resize(separator);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string folder(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), folder.data(), bytes,
                      nullptr, nullptr);
  return folder;
}

// ---- Performance counter --------------------------------------------------

bool QueryPerformanceFrequency(int64_t& frequency) {
  LARGE_INTEGER value{};
  if (!::QueryPerformanceFrequency(&value)) return false;
  frequency = value.QuadPart;
  return true;
}

bool QueryPerformanceCounter(int64_t& counter) {
  LARGE_INTEGER value{};
  if (!::QueryPerformanceCounter(&value)) return false;
  counter = value.QuadPart;
  return true;
}

}  // namespace platform
