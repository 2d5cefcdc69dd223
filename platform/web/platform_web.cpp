// platform_web.cpp -- the platform contract in a web page, on Emscripten's HTML5 API
// and the page's own script (index.html, object kvPage), which owns the DOM.
//
// The show's flow is written as a program that waits: a modal dialog, modal boxes, a
// loop that draws whenever no message waits. The build keeps that flow unchanged with
// Asyncify: the calls that wait for the viewer (DialogBox, MessageBox) or for the next
// display refresh (SwapBuffers) suspend the program and hand the page back to the
// browser until the answer or the refresh comes. Events arrive meanwhile and fill the
// message queue that PeekMessage empties.
//
// How the show's window steps map onto the page, where they are not one to one:
// - registering the window class is finding the page's canvas;
// - the display mode cannot change: full screen is the Fullscreen API, asked for on
//   the accepting click of the launch dialog (the gesture it needs); ChangeDisplayMode
//   waits for the browser's answer, and a refusal is the refused mode; the canvas
//   keeps the chosen size and the page scales it to fill the screen;
// - the colour depth is the canvas's: a 16 bpp choice draws at 8-8-8;
// - the device context and pixel format are the canvas and its WebGL 2 attributes;
//   the GL context is a WebGL 2 context (drawn through the GL 1.x subset);
// - a close request is leaving full screen in a full-screen run; the default handling
//   of a close request takes the canvas off the page;
// - the process cannot exit: the end of the program (its return, or ExitProcess) is
//   the page saying the show ended, or was not started, and offering to start again.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/html5_webgl.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/web/web_gl.h"
#include "resources/embedded_bitmaps.h"

// ---- The page's side ---------------------------------------------------------

// clang-format off
EM_JS(int, KvPageReady, (), { return typeof kvPage === 'object' && kvPage.ready() ? 1 : 0; });
EM_JS(void, KvBeginDialog, (const char* caption, int cx, int cy, const char* fontName,
                            int fontPoints, int fontWeight), {
  kvPage.beginDialog(UTF8ToString(caption), cx, cy, UTF8ToString(fontName), fontPoints, fontWeight);
});
EM_JS(void, KvAddControl, (int index, int id, int kind, int style, const char* text,
                           const uint8_t* bitmap, int bitmapBytes, int x, int y, int cx, int cy), {
  const picture = bitmapBytes > 0 ? HEAPU8.slice(bitmap, bitmap + bitmapBytes) : null;
  kvPage.addControl(index, id, kind, style >>> 0, UTF8ToString(text), picture, x, y, cx, cy);
});
EM_JS(void, KvSetChecked, (int id, int checked), { kvPage.setChecked(id, checked !== 0); });
EM_JS(int, KvIsChecked, (int id), { return kvPage.isChecked(id) ? 1 : 0; });
EM_ASYNC_JS(int, KvNextDialogCommand, (), { return await kvPage.nextDialogCommand(); });
EM_JS(void, KvEndDialog, (), { kvPage.endDialog(); });
EM_ASYNC_JS(int, KvMessageBox, (const char* text, const char* caption, int flags), {
  return await kvPage.messageBox(UTF8ToString(text), UTF8ToString(caption), flags);
});
EM_ASYNC_JS(int, KvEnterFullscreen, (), { return await kvPage.fullscreenAnswer() ? 1 : 0; });
EM_JS(void, KvLeaveFullscreen, (), { kvPage.leaveFullscreen(); });
EM_JS(void, KvShowCursor, (int show), { kvPage.showCursor(show !== 0); });
EM_JS(int, KvCreateCanvas, (int width, int height, int fullscreen), {
  return kvPage.createCanvas(width, height, fullscreen !== 0) ? 1 : 0;
});
EM_ASYNC_JS(void, KvShowCanvas, (), { await kvPage.showCanvas(); });
EM_JS(void, KvHideCanvas, (), { kvPage.hideCanvas(); });
EM_ASYNC_JS(void, KvNextRefresh, (), { await kvPage.nextRefresh(); });
EM_JS(void, KvProgramEnded, (int notStarted), { kvPage.programEnded(notStarted !== 0); });
EM_JS(double, KvNow, (), { return performance.now(); });
EM_JS(void, KvGraphicsLost, (), { kvPage.graphicsLost(); });
EM_JS(void, KvGraphicsRestored, (int restored), { kvPage.graphicsRestored(restored !== 0); });
// clang-format on

namespace {

platform::WindowProc windowProc = nullptr;
bool canvasShown = false;
bool fullscreenRun = false;
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE glContext = 0;

// Messages posted by the page's events and by PostQuitMessage, taken by PeekMessage.
// Fixed storage: a full queue drops the newest message, as a full Win32 queue does.
std::array<platform::Message, 64> queue{};
size_t queueHead = 0;
size_t queueCount = 0;

void Post(uint32_t messageId, uintptr_t wParam) {
  if (queueCount == queue.size()) return;
  queue[(queueHead + queueCount) % queue.size()] = platform::Message{nullptr, messageId, wParam, 0};
  ++queueCount;
}

// The virtual-key code of a key, as the window procedure expects it.
uintptr_t VirtualKey(const EmscriptenKeyboardEvent& event) {
  if (std::strcmp(event.key, "Escape") == 0) return platform::VK_ESCAPE;
  if (std::strlen(event.key) == 1 && static_cast<unsigned char>(event.key[0]) < 128) {
    return static_cast<uintptr_t>(std::toupper(static_cast<unsigned char>(event.key[0])));
  }
  return 0;
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
  if (!canvasShown || event->repeat) return EM_FALSE;
  const uintptr_t key = VirtualKey(*event);
  if (key == 0) return EM_FALSE;
  Post(platform::WM_KEYDOWN, key);
  return EM_TRUE;
}

// Leaving full screen in a full-screen run is closing the window: the browser (its
// Escape key, or the viewer's own gesture) has already taken the screen back.
EM_BOOL OnFullscreenChange(int, const EmscriptenFullscreenChangeEvent* event, void*) {
  if (canvasShown && fullscreenRun && !event->isFullscreen) Post(platform::WM_CLOSE, 0);
  return EM_FALSE;
}

// The browser takes the context away (a phone switching apps, a GPU reset) and, when
// the loss's default is prevented, gives it back empty: the subset makes its objects
// again and the show goes on at the music's time, its scenes' state untouched, which
// never lived in GL. Meanwhile the page says so over the canvas.
EM_BOOL OnContextLost(int, const void*, void*) {
  web_gl::ContextLost();
  KvGraphicsLost();
  return EM_TRUE;
}

EM_BOOL OnContextRestored(int, const void*, void*) {
  const bool restored =
      emscripten_webgl_make_context_current(glContext) == EMSCRIPTEN_RESULT_SUCCESS &&
      web_gl::ContextRestored();
  KvGraphicsRestored(restored);
  return EM_TRUE;
}

}  // namespace

namespace platform {

// ---- Message queue ------------------------------------------------------------

bool PeekMessage(Message& message) {
  if (queueCount == 0) return false;
  message = queue[queueHead];
  queueHead = (queueHead + 1) % queue.size();
  --queueCount;
  return true;
}

void TranslateMessage(const Message&) {}

intptr_t DispatchMessage(const Message& message) {
  if (windowProc == nullptr) return 0;
  return windowProc(message.window, message.message, message.wParam, message.lParam);
}

intptr_t DefWindowProc(Window*, uint32_t message, uintptr_t, intptr_t) {
  if (message == WM_CLOSE && canvasShown) {
    KvHideCanvas();
    canvasShown = false;
  }
  return 0;
}

void PostQuitMessage(int exitCode) { Post(WM_QUIT, static_cast<uintptr_t>(exitCode)); }

// ---- Message boxes ------------------------------------------------------------

int MessageBox(const char* text, const char* caption, uint32_t flags) {
  return KvMessageBox(text, caption, static_cast<int>(flags));
}

// ---- Launch dialog ------------------------------------------------------------

struct Dialog {
  bool ended = false;
  intptr_t result = 0;
};

intptr_t DialogBox(const DialogTemplate& dialogTemplate, DialogProc procedure) {
  if (!KvPageReady()) return kDialogFailed;
  const std::string caption(dialogTemplate.caption);
  const std::string fontName(dialogTemplate.fontName);
  KvBeginDialog(caption.c_str(), dialogTemplate.cx, dialogTemplate.cy, fontName.c_str(),
                dialogTemplate.fontPoints, dialogTemplate.fontWeight);
  int index = 0;
  for (const DialogControl& control : dialogTemplate.controls) {
    const std::string text(control.text);
    const std::span<const uint8_t> picture =
        control.bitmapId != 0 ? FindBitmapResource(static_cast<uint16_t>(control.bitmapId))
                              : std::span<const uint8_t>{};
    KvAddControl(index++, control.id, static_cast<int>(control.kind),
                 static_cast<int>(control.style), text.c_str(), picture.data(),
                 static_cast<int>(picture.size()), control.x, control.y, control.cx, control.cy);
  }
  Dialog dialog;
  procedure(&dialog, WM_INITDIALOG, 0, 0);
  while (!dialog.ended) {
    const int command = KvNextDialogCommand();
    procedure(&dialog, WM_COMMAND, static_cast<uintptr_t>(command) & 0xFFFF, 0);
  }
  KvEndDialog();
  return dialog.result;
}

void CheckDlgButton(Dialog*, int controlId, bool checked) { KvSetChecked(controlId, checked); }

void CheckRadioButton(Dialog*, int firstId, int lastId, int checkId) {
  for (int id = firstId; id <= lastId; ++id) KvSetChecked(id, id == checkId);
}

bool IsDlgButtonChecked(Dialog*, int controlId) { return KvIsChecked(controlId) != 0; }

void EndDialog(Dialog* dialog, intptr_t result) {
  dialog->ended = true;
  dialog->result = result;
}

// Nothing is open when the show calls this (the launch dialog's Cancel): the page says
// the show was not started, and the program stops here for good. It cannot wait for
// ever instead: the dialog's procedure, which calls it, is reached through a pointer,
// where the program cannot be suspended; the runtime's exit unwinds it as an exception.
void ExitProcess(int exitCode) {
  KvProgramEnded(1);
  emscripten_force_exit(exitCode);
  __builtin_unreachable();
}

// ---- Display ------------------------------------------------------------------

bool RegisterWindowClass(WindowProc procedure) {
  if (!KvPageReady()) return false;
  windowProc = procedure;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKeyDown);
  emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE,
                                           OnFullscreenChange);
  return true;
}

bool ChangeDisplayMode(int, int, int) { return KvEnterFullscreen() != 0; }

void RestoreDisplayMode() { KvLeaveFullscreen(); }

void ShowCursor(bool show) { KvShowCursor(show); }

Window* CreateMainWindow(const char*, int width, int height, bool fullscreen, const PixelFormat&) {
  if (!KvCreateCanvas(width, height, fullscreen)) return nullptr;
  fullscreenRun = fullscreen;
  return reinterpret_cast<Window*>(&windowProc);
}

// The canvas keeps the size of the chosen mode; the page scales it to the screen.
bool GetClientSize(Window*, int& width, int& height) {
  return emscripten_get_canvas_element_size("#kv-canvas", &width, &height) ==
         EMSCRIPTEN_RESULT_SUCCESS;
}

bool GetDeviceContext(Window* window) { return window != nullptr; }
bool ChoosePixelFormat(Window* window, const PixelFormat&) { return window != nullptr; }
bool SetPixelFormat(Window* window, const PixelFormat&) { return window != nullptr; }

bool CreateGLContext(Window*) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_TRUE;
  attributes.stencil = EM_FALSE;
  attributes.antialias = EM_FALSE;
  attributes.premultipliedAlpha = EM_FALSE;
  // The frame is presented when the loop yields to the browser, not at a swap call.
  attributes.preserveDrawingBuffer = EM_FALSE;
  attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  glContext = emscripten_webgl_create_context("#kv-canvas", &attributes);
  if (glContext <= 0) return false;
  emscripten_set_webglcontextlost_callback("#kv-canvas", nullptr, EM_TRUE, OnContextLost);
  emscripten_set_webglcontextrestored_callback("#kv-canvas", nullptr, EM_TRUE, OnContextRestored);
  return true;
}

bool MakeGLContextCurrent(Window*) {
  if (emscripten_webgl_make_context_current(glContext) != EMSCRIPTEN_RESULT_SUCCESS) return false;
  return web_gl::AttachContext();
}

// Yields once, so that the page shows the canvas before the show loads.
void ShowMainWindow(Window*) {
  KvShowCanvas();
  canvasShown = true;
}

bool ReleaseGLContext() {
  web_gl::DetachContext();
  return emscripten_webgl_make_context_current(0) == EMSCRIPTEN_RESULT_SUCCESS;
}

bool DeleteGLContext() {
  const bool deleted = emscripten_webgl_destroy_context(glContext) == EMSCRIPTEN_RESULT_SUCCESS;
  glContext = 0;
  return deleted;
}

// The frame is presented when the program yields; it resumes at the next refresh, so
// the loop runs at the display's rate, as a swap that waits for the vertical blank.
void SwapBuffers(Window*) {
  web_gl::FinishFrame();
  KvNextRefresh();
}

void* GetGLExtensionProc(const char* extension, const char* name) {
  return web_gl::ExtensionProc(extension, name);
}

// ---- Performance counter -------------------------------------------------------

// performance.now() in nanoseconds: its own resolution (which the browser may coarsen)
// passes through unrounded.
bool QueryPerformanceFrequency(int64_t& frequency) {
  frequency = 1'000'000'000;
  return true;
}

bool QueryPerformanceCounter(int64_t& counter) {
  counter = static_cast<int64_t>(KvNow() * 1e6);
  return true;
}

// The module has no folder of its own: the page puts the music where the working
// directory finds it.
std::string ExecutableFolder() { return {}; }

// No resource section of the browser's: the page unpacks the pictures into the file
// system (loader.js), the launch dialog's from the module before the program starts,
// the show's from their bundle before the dialog lets the show begin. Each is read from
// there once and kept for the rest of the run; its file is then removed, so that the
// page holds one copy.
std::span<const uint8_t> FindBitmapResource(uint16_t id) {
  static std::map<uint16_t, std::vector<uint8_t>> unpacked;
  if (const auto found = unpacked.find(id); found != unpacked.end()) return found->second;
  const std::string path = "/bitmaps/" + std::to_string(id) + ".bmp";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::vector<uint8_t> bytes;
  std::array<uint8_t, 65536> block{};
  size_t got = 0;
  while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
    bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(got));
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed || bytes.empty()) return {};
  std::remove(path.c_str());
  return unpacked.emplace(id, std::move(bytes)).first->second;
}

}  // namespace platform

// For the page: the packed pictures the module carries (the launch dialog's), walked by
// index (id 0 past the last), which it unpacks before the program starts.
extern "C" EMSCRIPTEN_KEEPALIVE int KvPackedBitmapId(int index) {
  return resources::EmbeddedBitmapAt(static_cast<size_t>(index)).id;
}
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* KvPackedBitmapBytes(int index) {
  return resources::EmbeddedBitmapAt(static_cast<size_t>(index)).bytes.data();
}
extern "C" EMSCRIPTEN_KEEPALIVE int KvPackedBitmapSize(int index) {
  return static_cast<int>(resources::EmbeddedBitmapAt(static_cast<size_t>(index)).bytes.size());
}

// The page's own way out of the show, for screens with no Escape key ("Leave the show"):
// the key the window procedure ends the show on.
extern "C" EMSCRIPTEN_KEEPALIVE void KvPressEscape() {
  if (canvasShown) Post(platform::WM_KEYDOWN, platform::VK_ESCAPE);
}

// Called once the program has returned from its entry point: the page says the show
// ended and offers to play again.
extern "C" EMSCRIPTEN_KEEPALIVE void KvAfterProgram() { KvProgramEnded(0); }
