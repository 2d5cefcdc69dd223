// Opening and closing the display: every failing step, the full-screen fall-back,
// and what the window procedure makes of Escape and a close request.
#include "app/display.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/program.h"
#include "platform/headless/headless.h"

namespace {

using headless::Step;

// Position of the first recorded call with this name, or -1 if it was never made; the tests
// compare two indices to check the order of calls.
long CallIndex(const std::string& name) {
  const auto& calls = headless::Calls();
  const auto found = std::find(calls.begin(), calls.end(), name);
  return found == calls.end() ? -1 : found - calls.begin();
}

class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    DisplaySettings = {};
    running = 1;
  }
  // Closing after every test gives the display mode and the context back even when an assertion
  // stops the test early.
  void TearDown() override { CloseDisplay(); }
};

struct FailureRow {
  Step step;
  const char* text;
  // True when the step fails after the class is registered, so a failed open must first undo the
  // display mode and show the cursor again.
  bool closesFirst;
};

TEST_F(Display, EachFailingStepIsReportedInItsOwnBox) {
  const FailureRow rows[] = {
      {Step::RegisterWindowClass, "Failed To Register The Window Class.", false},
      {Step::CreateMainWindow, "Window creation error.", true},
      {Step::GetDeviceContext, "Can't create a GL device context, wtf !", true},
      {Step::ChoosePixelFormat, "Can't find a suitable PixelFormat, wtf !", true},
      {Step::SetPixelFormat, "Damn, can't set the PixelFormat.", true},
      {Step::CreateGLContext, "Can't create a GL rendering context.", true},
      {Step::MakeGLContextCurrent, "Can't activate the GL rendering context.", true},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.text);
    // Reset for each row, so that only this row's step fails and exactly one box is recorded.
    headless::Reset();
    headless::FailStep(row.step);

    // Full screen is asked for, so a mode change happens before the later steps and has to be
    // undone.
    EXPECT_FALSE(OpenDisplay("VSK", 800, 600, 32, true));

    ASSERT_EQ(headless::ShownBoxes().size(), 1u);
    const headless::ShownBox& box = headless::ShownBoxes()[0];
    EXPECT_EQ(box.text, row.text);
    EXPECT_EQ(box.caption, "ERROR");
    EXPECT_EQ(box.flags, platform::MB_ICONEXCLAMATION);
    // A changed display mode is back, and the cursor shown, before the box appears.
    const long restored = CallIndex("RestoreDisplayMode");
    if (row.closesFirst) {
      ASSERT_GE(restored, 0);
      EXPECT_LT(restored, CallIndex("MessageBox"));
      EXPECT_TRUE(headless::CursorShown());
    } else {
      // A failed class registration shows its box without any call to RestoreDisplayMode.
      EXPECT_EQ(restored, -1);
    }
  }
}

TEST_F(Display, ContextIsReleasedWhenItCannotBeMadeCurrent) {
  headless::FailStep(Step::MakeGLContextCurrent);
  // Windowed: the context that was created but could not be made current is deleted before the
  // error box is shown.
  EXPECT_FALSE(OpenDisplay("VSK", 800, 600, 32, false));
  EXPECT_GE(CallIndex("DeleteGLContext"), 0);
  EXPECT_LT(CallIndex("DeleteGLContext"), CallIndex("MessageBox"));
}

TEST_F(Display, FullScreenChangesTheModeAndHidesTheCursorUntilClosed) {
  ASSERT_TRUE(OpenDisplay("VSK", 800, 600, 32, true));
  EXPECT_TRUE(headless::DisplayModeChanged());
  EXPECT_FALSE(headless::CursorShown());
  EXPECT_TRUE(headless::ShownBoxes().empty());

  CloseDisplay();
  // Closing gives the desktop its mode back and shows the cursor again.
  EXPECT_FALSE(headless::DisplayModeChanged());
  EXPECT_TRUE(headless::CursorShown());
  EXPECT_GE(CallIndex("ReleaseGLContext"), 0);
  EXPECT_GE(CallIndex("DeleteGLContext"), 0);
}

TEST_F(Display, RefusedModeAnsweredYesOpensAWindow) {
  headless::FailStep(Step::ChangeDisplayMode);
  // Yes to the mode question turns the settings to windowed (fullscreen 0), so the cursor stays
  // visible and closing has no mode to restore.
  headless::AnswerNextBox(platform::IDYES);

  ASSERT_TRUE(OpenDisplay("VSK", 800, 600, 32, true));

  ASSERT_EQ(headless::ShownBoxes().size(), 1u);
  EXPECT_EQ(headless::ShownBoxes()[0].text,
            "Damn the requested fullscreen mode is not supported by\n"
            "your video card. Use windowed mode perhaps ?");
  EXPECT_EQ(headless::ShownBoxes()[0].caption, "Jovo GL");
  EXPECT_EQ(headless::ShownBoxes()[0].flags, platform::MB_YESNO | platform::MB_ICONEXCLAMATION);
  EXPECT_EQ(DisplaySettings.fullscreen, 0);
  EXPECT_TRUE(headless::CursorShown());

  CloseDisplay();
  EXPECT_EQ(CallIndex("RestoreDisplayMode"), -1);
}

TEST_F(Display, RefusedModeAnsweredNoEndsWithoutAWindow) {
  headless::FailStep(Step::ChangeDisplayMode);
  headless::AnswerNextBox(platform::IDNO);

  // No to the question gives a second box and returns false before any window is created.
  EXPECT_FALSE(OpenDisplay("VSK", 800, 600, 32, true));

  ASSERT_EQ(headless::ShownBoxes().size(), 2u);
  EXPECT_EQ(headless::ShownBoxes()[1].text, "Program Will Now Close.");
  EXPECT_EQ(headless::ShownBoxes()[1].caption, "ERROR");
  EXPECT_EQ(headless::ShownBoxes()[1].flags, platform::MB_ICONERROR);
  EXPECT_EQ(CallIndex("CreateMainWindow"), -1);
}

TEST_F(Display, ShutdownFailuresOnlyInform) {
  ASSERT_TRUE(OpenDisplay("VSK", 800, 600, 32, false));
  headless::FailStep(Step::ReleaseGLContext);
  // Both release steps fail after a good open; each failure shows its own information box, and
  // closing still goes on to the end.
  headless::FailStep(Step::DeleteGLContext);

  CloseDisplay();

  ASSERT_EQ(headless::ShownBoxes().size(), 2u);
  EXPECT_EQ(headless::ShownBoxes()[0].text, "DC and RC release failed.");
  EXPECT_EQ(headless::ShownBoxes()[1].text, "Rendering Context release failed.");
  for (const auto& box : headless::ShownBoxes()) {
    EXPECT_EQ(box.caption, "SHUTDOWN ERROR");
    EXPECT_EQ(box.flags, platform::MB_ICONINFORMATION);
  }
  // The second close shows no box, so the first close forgets the handles even when releasing them
  // failed.
  CloseDisplay();  // nothing left to release: no further box
  EXPECT_EQ(headless::ShownBoxes().size(), 2u);
}

TEST_F(Display, EscapeAndCloseEndTheShowOtherKeysDoNot) {
  struct Case {
    uint32_t message;
    uintptr_t wParam;
    bool ends;
  };
  const Case cases[] = {{platform::WM_KEYDOWN, platform::VK_ESCAPE, true},
                        {platform::WM_CLOSE, 0, true},
                        {platform::WM_KEYDOWN, 'A', false},
                        {platform::WM_NULL, 0, false}};
  for (const Case& c : cases) {
    headless::Reset();
    // Set again for each case, because the cases that end the show clear it.
    running = 1;
    // Called with no window: only Escape and a close request set running to 0 and post the quit
    // message.
    MainWindowProc(nullptr, c.message, c.wParam, 0);
    EXPECT_EQ(running, c.ends ? 0 : 1) << c.message;
    EXPECT_EQ(CallIndex("PostQuitMessage") >= 0, c.ends) << c.message;
  }
}

}  // namespace
