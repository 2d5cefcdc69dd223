// headless.h -- the platform without a window: a scripted stand-in for the OS that
// tests and the capture tool use. It records what the core asked of it (message
// boxes, posted quit messages, the order of display steps) and fails the steps a
// test names. Its "window" is an offscreen image on Mesa's software renderer, so a
// show started on it really draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace headless {

enum class Step {
  RegisterWindowClass,
  ChangeDisplayMode,
  CreateMainWindow,
  GetDeviceContext,
  ChoosePixelFormat,
  SetPixelFormat,
  CreateGLContext,
  MakeGLContextCurrent,
  ReleaseGLContext,
  DeleteGLContext,
  QueryPerformanceFrequency,
  QueryPerformanceCounter,
};

struct ShownBox {
  std::string text;
  std::string caption;
  uint32_t flags;
};

// Back to a working platform with empty records and queues.
void Reset();
// Makes that step report failure from now on.
void FailStep(Step step);
// The answer the next message box gives; boxes without a scripted answer give
// IDOK, or IDNO for a Yes/No box.
void AnswerNextBox(int answer);
// Messages waiting in the queue, taken first in, first out; PostQuitMessage adds
// WM_QUIT behind them.
void PostMessage(const platform::Message& message);

const std::vector<ShownBox>& ShownBoxes();
// Every contract call in order, by name ("CreateMainWindow", "SwapBuffers", ...).
const std::vector<std::string>& Calls();
int SwapCount();
bool CursorShown();
bool DisplayModeChanged();

// The performance counter: ticks per second and the current reading.
void SetClock(int64_t frequency, int64_t counter);

// The dialog: the checked state of each control id while the procedure runs.
bool DialogButtonChecked(int controlId);
// Clicks the headless launch dialog receives after its start-up, before OK; radio
// buttons and check boxes switch as the viewer's clicks would switch them.
void ClickInDialog(const std::vector<int>& controlIds);

// Resizes the window: its offscreen image takes the new size, and WM_SIZE with that
// size is queued, as a viewer dragging the window's frame would cause.
void ResizeWindow(int width, int height);
// The same once that many frames have been swapped.
void ResizeWindowAfterSwaps(int swaps, int width, int height);
// Keeps a copy of each frame as it is swapped (RGBA rows bottom-up), for tests that
// look at what the loop showed.
void KeepSwappedFrames(bool keep);
const std::vector<uint8_t>& LastSwappedFrame();

// The folder ExecutableFolder reports; by default the test program's own.
void SetExecutableFolder(const std::string& folder);

// Queues a message once that many frames have been swapped.
void PostMessageAfterSwaps(int swaps, const platform::Message& message);

}  // namespace headless
