// The whole program on the headless platform: dialog, display, start-up, the message
// loop drawing into an offscreen image, shutdown, and the exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/display.h"
#include "app/program.h"
#include "platform/headless/gl_seam.h"
#include "platform/headless/headless.h"
#include "resources/dialog_template.h"

namespace {

long CallIndex(const std::string& name) {
  const auto& calls = headless::Calls();
  const auto found = std::find(calls.begin(), calls.end(), name);
  return found == calls.end() ? -1 : found - calls.begin();
}

constexpr platform::Message kEscape{nullptr, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0};
constexpr platform::Message kClose{nullptr, platform::WM_CLOSE, 0, 0};

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    DisplaySettings = {};
    running = 1;
    ASSERT_TRUE(std::filesystem::exists("datas/kv2005-4.ogg"))
        << "the tests run from the build folder, where the soundtrack is made";
  }
  int Run() { return WinMain(nullptr, nullptr, "", 0); }
};

TEST_F(Program, EscapeDuringTheShowExitsWith27AfterTheFramesDrawnSoFar) {
  headless::PostMessageAfterSwaps(3, kEscape);
  EXPECT_EQ(Run(), 27);
  EXPECT_EQ(headless::SwapCount(), 3);
  // Shutdown gives the desktop its mode back and releases the context.
  EXPECT_FALSE(headless::DisplayModeChanged());
  EXPECT_TRUE(headless::CursorShown());
  EXPECT_GT(CallIndex("DeleteGLContext"), CallIndex("SwapBuffers"));
}

TEST_F(Program, CloseRequestExitsWithZero) {
  headless::PostMessageAfterSwaps(2, kClose);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(headless::SwapCount(), 2);
  EXPECT_GE(CallIndex("DestroyWindow"), 0);
}

TEST_F(Program, WaitingMessagesAreHandledBeforeAnyFrame) {
  for (int i = 0; i < 3; ++i) headless::PostMessage({nullptr, platform::WM_NULL, 0, 0});
  headless::PostMessage(kEscape);
  EXPECT_EQ(Run(), 27);
  EXPECT_EQ(headless::SwapCount(), 0);
}

TEST_F(Program, SixteenBitsWarnsBeforeTheDisplayOpens) {
  headless::ClickInDialog({IDC_DEPTH_16});
  headless::PostMessageAfterSwaps(1, kEscape);
  EXPECT_EQ(Run(), 27);
  ASSERT_FALSE(headless::ShownBoxes().empty());
  EXPECT_EQ(headless::ShownBoxes()[0].text, "16 bpp selected... which means... oh well...");
  EXPECT_EQ(headless::ShownBoxes()[0].caption, "16 bpp sucks hard");
  EXPECT_EQ(headless::ShownBoxes()[0].flags, platform::MB_ICONEXCLAMATION);
  EXPECT_LT(CallIndex("MessageBox"), CallIndex("RegisterWindowClass"));
  EXPECT_EQ(DisplaySettings.colorBits, 16);
}

TEST_F(Program, FailedDisplayReturnsZeroWithoutStartingTheShow) {
  headless::FailStep(headless::Step::CreateGLContext);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(headless::SwapCount(), 0);
  EXPECT_EQ(CallIndex("PostQuitMessage"), -1);
}

TEST_F(Program, MissingMusicEndsBeforeTheFirstFrameWithZeroAndABoxOnTheDesktop) {
  const auto buildFolder = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  const int exitCode = Run();
  std::filesystem::current_path(buildFolder);

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(headless::SwapCount(), 0);
  // One box with the display's error caption and icon, once the desktop mode is back
  // and the context is gone.
  ASSERT_EQ(headless::ShownBoxes().size(), 1u);
  EXPECT_EQ(headless::ShownBoxes()[0].caption, "ERROR");
  EXPECT_EQ(headless::ShownBoxes()[0].flags, platform::MB_ICONEXCLAMATION);
  EXPECT_NE(headless::ShownBoxes()[0].text.find("datas/kv2005-4.ogg"), std::string::npos);
  EXPECT_GT(CallIndex("MessageBox"), CallIndex("RestoreDisplayMode"));
  EXPECT_GT(CallIndex("MessageBox"), CallIndex("DeleteGLContext"));
  EXPECT_FALSE(headless::DisplayModeChanged());
}

TEST_F(Program, MusicBesideTheProgramPlaysWhenStartedFromAnotherFolder) {
  const auto buildFolder = std::filesystem::current_path();
  headless::SetExecutableFolder(buildFolder.string());
  headless::PostMessageAfterSwaps(2, kEscape);
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  const int exitCode = Run();
  std::filesystem::current_path(buildFolder);

  EXPECT_EQ(exitCode, 27);
  EXPECT_EQ(headless::SwapCount(), 2);
  EXPECT_TRUE(headless::ShownBoxes().empty());
}

// A window resized while the show runs: the picture follows its size at 4:3, between
// black bars. The intro clears to its dark blue once the music has begun (at 0 s no
// scene draws), which a few hundred frames of a small window leave it time to do.
TEST_F(Program, ResizedWindowShowsTheFourByThreePictureBetweenBlackBars) {
  headless::ClickInDialog({IDC_FULLSCREEN});
  headless::ResizeWindowAfterSwaps(1, 240, 200);
  headless::PostMessageAfterSwaps(400, kEscape);
  headless::KeepSwappedFrames(true);
  EXPECT_EQ(Run(), 27);
  const std::vector<uint8_t>& frame = headless::LastSwappedFrame();
  ASSERT_EQ(frame.size(), 240u * 200u * 4u);
  // 240x180 from row 10 up to row 189, rows bottom-up.
  auto blue = [&](int x, int y) { return frame[static_cast<size_t>(y * 240 + x) * 4 + 2]; };
  for (const int y : {0, 9, 190, 199}) EXPECT_EQ(blue(120, y), 0) << "row " << y;
  // Inside, the knot's black outlines may cross any one pixel, but not a whole row.
  auto rowHasBlue = [&](int y) {
    for (int x = 0; x < 240; ++x)
      if (blue(x, y) > 0) return true;
    return false;
  };
  for (const int y : {10, 100, 189}) EXPECT_TRUE(rowHasBlue(y)) << "row " << y;
}

TEST_F(Program, MissingMultitexturingIsReportedAndNoFrameIsDrawn) {
  headless::HideGLExtension("GL_ARB_multitexture");
  EXPECT_EQ(Run(), 0);
  headless::ShowAllGLExtensions();
  EXPECT_EQ(headless::SwapCount(), 0);
  ASSERT_EQ(headless::ShownBoxes().size(), 1u);
  EXPECT_EQ(headless::ShownBoxes()[0].text, "no multitexturing support");
  EXPECT_EQ(headless::ShownBoxes()[0].caption, "Error");
}

}  // namespace
