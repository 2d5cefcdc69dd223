// platform_headless.cpp -- the platform contract without a window or a user: display
// steps succeed unless a test fails them, message boxes and quit requests are
// recorded, the clock reads whatever it was set to.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <set>

#include "app/headless/headless.h"
#include "resources/dialog_template.h"

namespace {

// All of a headless run's scripted and recorded state in one value. Reset replaces it whole, so a
// test starts with no failing steps, no queued answers or messages, the cursor shown and a clock
// of 1,000,000,000 ticks per second reading 0.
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
};

// Built on first use and shared by every function in this file.
State& S() {
  static State state;
  return state;
}

// The step's name is recorded before the failure check, so a step a test failed still shows in
// Calls().
bool Succeeds(headless::Step step, const char* name) {
  S().calls.emplace_back(name);
  return !S().failing.contains(step);
}

// The one window a headless run can have.
platform::Window* TheWindow() {
  // Only the address matters: every call returns the same pointer, so messages and display calls
  // all name one window.
  static char window;
  return reinterpret_cast<platform::Window*>(&window);
}

}  // namespace

namespace headless {

// This also drops the window procedure, so messages go nowhere until RegisterWindowClass succeeds
// again.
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

void SetClock(int64_t frequency, int64_t counter) {
  S().frequency = frequency;
  S().counter = counter;
}

}  // namespace headless

namespace platform {

// Messages come out in the order they were posted, including the WM_QUIT that PostQuitMessage
// appends behind any already waiting.
bool PeekMessage(Message& message) {
  if (S().queue.empty()) return false;
  message = S().queue.front();
  S().queue.pop_front();
  return true;
}

void TranslateMessage(const Message&) {}

intptr_t DispatchMessage(const Message& message) {
  // With no procedure registered a message is dropped and 0 returned.
  if (S().windowProc == nullptr) return 0;
  return S().windowProc(message.window, message.message, message.wParam, message.lParam);
}

intptr_t DefWindowProc(Window*, uint32_t message, uintptr_t, intptr_t) {
  // Only a close is recorded, under the name the default handling would take; every other message
  // leaves no trace.
  if (message == WM_CLOSE) S().calls.emplace_back("DestroyWindow");
  return 0;
}

void PostQuitMessage(int exitCode) {
  S().calls.emplace_back("PostQuitMessage");
  // The exit code travels in wParam, which program.cpp's WinMain returns once its loop reads the
  // WM_QUIT.
  S().queue.push_back({nullptr, WM_QUIT, static_cast<uintptr_t>(exitCode), 0});
}

int MessageBox(const char* text, const char* caption, uint32_t flags) {
  S().calls.emplace_back("MessageBox");
  S().boxes.push_back({text, caption, flags});
  // Queued answers are used one per box, in order. With none queued, a yes/no box answers IDNO and
  // any other IDOK. So OpenDisplay's windowed-mode question, unanswered, gets IDNO and the open
  // fails.
  if (!S().boxAnswers.empty()) {
    const int answer = S().boxAnswers.front();
    S().boxAnswers.pop_front();
    return answer;
  }
  return (flags & MB_YESNO) ? IDNO : IDOK;
}

// The headless dialog runs the procedure's start-up and then presses OK, as a
// viewer who accepts the defaults would.
intptr_t DialogBox(const DialogTemplate&, DialogProc procedure) {
  // The dialog pointer is the state's address; the button functions below ignore it and work on
  // checkedButtons.
  auto* dialog = reinterpret_cast<Dialog*>(&S());
  procedure(dialog, WM_INITDIALOG, 0, 0);
  procedure(dialog, WM_COMMAND, IDOK, 0);
  // The result is IDOK whatever the procedure returned, so kDialogFailed never comes from here.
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
  // The range is cleared inclusively before checkId is set, so after the launch dialog's depth
  // call only IDC_DEPTH_32 of that group is checked.
  for (int id = firstId; id <= lastId; ++id) S().checkedButtons.erase(id);
  S().checkedButtons.insert(checkId);
}

bool IsDlgButtonChecked(Dialog*, int controlId) { return S().checkedButtons.contains(controlId); }

void EndDialog(Dialog*, intptr_t) { S().calls.emplace_back("EndDialog"); }

void ExitProcess(int exitCode) { std::exit(exitCode); }

bool RegisterWindowClass(WindowProc procedure) {
  // A failed registration leaves the previous window procedure in place.
  if (!Succeeds(headless::Step::RegisterWindowClass, "RegisterWindowClass")) return false;
  S().windowProc = procedure;
  return true;
}

bool ChangeDisplayMode(int, int, int) {
  if (!Succeeds(headless::Step::ChangeDisplayMode, "ChangeDisplayMode")) return false;
  // Set only on success; RestoreDisplayMode clears it whether or not a mode was changed.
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

Window* CreateMainWindow(const char*, int, int, bool, const PixelFormat&) {
  return Succeeds(headless::Step::CreateMainWindow, "CreateMainWindow") ? TheWindow() : nullptr;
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
  return Succeeds(headless::Step::CreateGLContext, "CreateGLContext");
}
bool MakeGLContextCurrent(Window*) {
  return Succeeds(headless::Step::MakeGLContextCurrent, "MakeGLContextCurrent");
}
void ShowMainWindow(Window*) { S().calls.emplace_back("ShowMainWindow"); }
bool ReleaseGLContext() { return Succeeds(headless::Step::ReleaseGLContext, "ReleaseGLContext"); }
bool DeleteGLContext() { return Succeeds(headless::Step::DeleteGLContext, "DeleteGLContext"); }

void SwapBuffers(Window*) {
  S().calls.emplace_back("SwapBuffers");
  ++S().swapCount;
}

bool QueryPerformanceFrequency(int64_t& frequency) {
  // The set value is written out even when a test fails this step, so the caller gets it together
  // with a false result.
  frequency = S().frequency;
  return !S().failing.contains(headless::Step::QueryPerformanceFrequency);
}

bool QueryPerformanceCounter(int64_t& counter) {
  counter = S().counter;
  return !S().failing.contains(headless::Step::QueryPerformanceCounter);
}

}  // namespace platform
