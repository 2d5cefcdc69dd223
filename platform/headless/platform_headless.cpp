// platform_headless.cpp -- the platform contract without a window or a user: display
// steps succeed unless a test fails them, message boxes and quit requests are
// recorded, the clock reads whatever it was set to.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <set>

#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "resources/embedded_bitmaps.h"

namespace {

// Holds the whole script and record of a headless run in one value, so Reset can replace all of it
// at once; postAfterSwaps of -1 means nothing is pending, since swapCount is incremented before it
// is compared and so never equals -1.
struct State {
  std::set<headless::Step> failing;
  std::deque<int> boxAnswers;
  std::deque<platform::Message> queue;
  std::vector<headless::ShownBox> boxes;
  std::vector<std::string> calls;
  platform::WindowProc windowProc = nullptr;
  int swapCount = 0;
  bool cursorShown = true;
  bool displayModeChanged = false;
  int64_t frequency = 1'000'000'000;
  int64_t counter = 0;
  std::set<int> checkedButtons;
  std::vector<int> dialogClicks;
  int windowWidth = 0;
  int windowHeight = 0;
  int postAfterSwaps = -1;
  platform::Message postedAfterSwaps;
};

// A function-local static, built on first use and shared by every contract call and every test
// hook below.
State& S() {
  static State state;
  return state;
}

// The call is recorded before the failure check, so Calls shows a failed step as attempted too.
bool Succeeds(headless::Step step, const char* name) {
  S().calls.emplace_back(name);
  return !S().failing.contains(step);
}

// The one window a headless run can have.
platform::Window* TheWindow() {
  // The handle is only an address: every CreateMainWindow hands back this same one.
  static char window;
  return reinterpret_cast<platform::Window*>(&window);
}

}  // namespace

namespace headless {

// Assigning a fresh State also forgets the registered window procedure and returns the clock to
// one billion ticks per second, counter 0.
void Reset() { S() = State{}; }
void FailStep(Step step) { S().failing.insert(step); }
void AnswerNextBox(int answer) { S().boxAnswers.push_back(answer); }
void PostMessage(const platform::Message& message) { S().queue.push_back(message); }
const std::vector<ShownBox>& ShownBoxes() { return S().boxes; }
const std::vector<std::string>& Calls() { return S().calls; }
int SwapCount() { return S().swapCount; }
bool CursorShown() { return S().cursorShown; }
bool DisplayModeChanged() { return S().displayModeChanged; }
bool DialogButtonChecked(int controlId) { return S().checkedButtons.contains(controlId); }
void ClickInDialog(const std::vector<int>& controlIds) { S().dialogClicks = controlIds; }

// Only one message can be pending; a second call replaces the first. The count is of swaps since
// Reset: after 3 swaps, a call with 2 never fires.
void PostMessageAfterSwaps(int swaps, const platform::Message& message) {
  S().postAfterSwaps = swaps;
  S().postedAfterSwaps = message;
}

void SetClock(int64_t frequency, int64_t counter) {
  S().frequency = frequency;
  S().counter = counter;
}

}  // namespace headless

namespace platform {

bool PeekMessage(Message& message) {
  if (S().queue.empty()) return false;
  message = S().queue.front();
  S().queue.pop_front();
  return true;
}

void TranslateMessage(const Message&) {}

// Before RegisterWindowClass succeeds there is no procedure, and the message is dropped with 0.
intptr_t DispatchMessage(const Message& message) {
  if (S().windowProc == nullptr) return 0;
  return S().windowProc(message.window, message.message, message.wParam, message.lParam);
}

// A close is recorded as the window's destruction; no further message is queued for it.
intptr_t DefWindowProc(Window*, uint32_t message, uintptr_t, intptr_t) {
  if (message == WM_CLOSE) S().calls.emplace_back("DestroyWindow");
  return 0;
}

void PostQuitMessage(int exitCode) {
  S().calls.emplace_back("PostQuitMessage");
  // The exit code travels in wParam with no window, behind whatever is already queued.
  S().queue.push_back({nullptr, WM_QUIT, static_cast<uintptr_t>(exitCode), 0});
}

int MessageBox(const char* text, const char* caption, uint32_t flags) {
  S().calls.emplace_back("MessageBox");
  S().boxes.push_back({text, caption, flags});
  // Scripted answers are used up one per box, in the order the boxes appear.
  if (!S().boxAnswers.empty()) {
    const int answer = S().boxAnswers.front();
    S().boxAnswers.pop_front();
    return answer;
  }
  return (flags & MB_YESNO) ? IDNO : IDOK;
}

// An auto button's own reaction to a click: a check box toggles, a radio button
// is checked and the other radio buttons of its group are cleared.
static void ClickAutoButton(const DialogTemplate& dialogTemplate, int controlId) {
  // Group numbers rise at each WS_GROUP control, so with radio A (WS_GROUP), radio B, radio C
  // (WS_GROUP), A and B share group 1 and C has group 2; clicking B clears A only.
  int group = 0;
  int clickedGroup = -1;
  std::vector<std::pair<int, int>> radios;  // id, group
  for (const DialogControl& control : dialogTemplate.controls) {
    if (control.Has(dialog_style::WS_GROUP)) ++group;
    if (control.id == controlId && control.kind == ControlKind::CheckBox) {
      // erase returns 0 when the box was unchecked, so the box toggles.
      if (!S().checkedButtons.erase(controlId)) S().checkedButtons.insert(controlId);
      return;
    }
    if (control.kind == ControlKind::RadioButton) radios.emplace_back(control.id, group);
    if (control.id == controlId && control.kind == ControlKind::RadioButton) clickedGroup = group;
  }
  // An id that is neither a check box nor a radio button of the template changes nothing.
  if (clickedGroup < 0) return;
  for (const auto& [id, radioGroup] : radios) {
    if (radioGroup == clickedGroup) S().checkedButtons.erase(id);
  }
  S().checkedButtons.insert(controlId);
}

// The headless dialog runs the procedure's start-up, the scripted clicks, and then
// presses OK, as a viewer who has made those choices would.
intptr_t DialogBox(const DialogTemplate& dialogTemplate, DialogProc procedure) {
  // The State's address serves as the dialog handle; the dialog functions here ignore it and work
  // on S().
  auto* dialog = reinterpret_cast<Dialog*>(&S());
  procedure(dialog, WM_INITDIALOG, 0, 0);
  for (const int id : S().dialogClicks) {
    // The button switches before its WM_COMMAND, so the procedure reads the state the click
    // produced.
    ClickAutoButton(dialogTemplate, id);
    procedure(dialog, WM_COMMAND, static_cast<uintptr_t>(id), 0);
  }
  procedure(dialog, WM_COMMAND, IDOK, 0);
  // The result passed to EndDialog is not returned.
  return IDOK;
}

void CheckDlgButton(Dialog*, int controlId, bool checked) {
  if (checked) {
    S().checkedButtons.insert(controlId);
  } else {
    S().checkedButtons.erase(controlId);
  }
}

void CheckRadioButton(Dialog*, int firstId, int lastId, int checkId) {
  // checkId is checked even when it lies outside firstId..lastId.
  for (int id = firstId; id <= lastId; ++id) S().checkedButtons.erase(id);
  S().checkedButtons.insert(checkId);
}

bool IsDlgButtonChecked(Dialog*, int controlId) { return S().checkedButtons.contains(controlId); }

void EndDialog(Dialog*, intptr_t) { S().calls.emplace_back("EndDialog"); }

void ExitProcess(int exitCode) { std::exit(exitCode); }

bool RegisterWindowClass(WindowProc procedure) {
  if (!Succeeds(headless::Step::RegisterWindowClass, "RegisterWindowClass")) return false;
  S().windowProc = procedure;
  return true;
}

bool ChangeDisplayMode(int, int, int) {
  if (!Succeeds(headless::Step::ChangeDisplayMode, "ChangeDisplayMode")) return false;
  S().displayModeChanged = true;
  return true;
}

void RestoreDisplayMode() {
  S().calls.emplace_back("RestoreDisplayMode");
  S().displayModeChanged = false;
}

void ShowCursor(bool show) {
  S().calls.emplace_back(show ? "ShowCursor(true)" : "ShowCursor(false)");
  S().cursorShown = show;
}

// The size is kept for CreateGLContext, which makes the offscreen image; nothing is drawn yet.
Window* CreateMainWindow(const char*, int width, int height, bool, const PixelFormat&) {
  if (!Succeeds(headless::Step::CreateMainWindow, "CreateMainWindow")) return nullptr;
  S().windowWidth = width;
  S().windowHeight = height;
  return TheWindow();
}

bool GetDeviceContext(Window*) {
  return Succeeds(headless::Step::GetDeviceContext, "GetDeviceContext");
}
bool ChoosePixelFormat(Window*, const PixelFormat&) {
  return Succeeds(headless::Step::ChoosePixelFormat, "ChoosePixelFormat");
}
bool SetPixelFormat(Window*, const PixelFormat&) {
  return Succeeds(headless::Step::SetPixelFormat, "SetPixelFormat");
}
bool CreateGLContext(Window*) {
  // A failed step skips opening the image. Open refuses a zero size, so CreateMainWindow must have
  // succeeded first.
  return Succeeds(headless::Step::CreateGLContext, "CreateGLContext") &&
         offscreen::Open(S().windowWidth, S().windowHeight);
}
bool MakeGLContextCurrent(Window*) {
  return Succeeds(headless::Step::MakeGLContextCurrent, "MakeGLContextCurrent");
}
void ShowMainWindow(Window*) { S().calls.emplace_back("ShowMainWindow"); }
bool ReleaseGLContext() { return Succeeds(headless::Step::ReleaseGLContext, "ReleaseGLContext"); }
bool DeleteGLContext() {
  // A failed step leaves the offscreen context open.
  if (!Succeeds(headless::Step::DeleteGLContext, "DeleteGLContext")) return false;
  offscreen::Close();
  return true;
}

void SwapBuffers(Window*) {
  S().calls.emplace_back("SwapBuffers");
  // The message is queued right after exactly the Nth swap, ready for the next PeekMessage.
  if (++S().swapCount == S().postAfterSwaps) S().queue.push_back(S().postedAfterSwaps);
}

bool QueryPerformanceFrequency(int64_t& frequency) {
  // The value is written even when the step is made to fail.
  frequency = S().frequency;
  return !S().failing.contains(headless::Step::QueryPerformanceFrequency);
}

bool QueryPerformanceCounter(int64_t& counter) {
  counter = S().counter;
  return !S().failing.contains(headless::Step::QueryPerformanceCounter);
}

// No resource section of the OS's: the bitmaps the build assembled into the program.
std::span<const uint8_t> FindBitmapResource(uint16_t id) {
  return resources::FindEmbeddedBitmap(id);
}

}  // namespace platform
