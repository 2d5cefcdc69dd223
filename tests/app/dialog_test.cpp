// The launch dialog's procedure: its start-up states and how OK reads the controls.
#include <gtest/gtest.h>

#include "app/program.h"
#include "platform/headless/headless.h"
#include "resources/dialog_template.h"

namespace {

// A null handle is enough for these calls: the headless platform's dialog functions are not told
// apart by the handle they get.
platform::Dialog* const dialog = nullptr;  // the headless platform keeps one dialog

// Sends a bare command with the control id as the whole wParam, so the notification code in the
// high word is zero; used below for Cancel, which has to run inside EXPECT_EXIT.
void Command(int controlId) { SetupDialogProc(dialog, platform::WM_COMMAND, controlId, 0); }

class SetupDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    DisplaySettings = {};
    // Each test starts from a freshly initialised dialog on cleared settings; the procedure
    // answers false to WM_INITDIALOG.
    EXPECT_FALSE(SetupDialogProc(dialog, platform::WM_INITDIALOG, 0, 0));
  }
};

TEST_F(SetupDialog, StartsAt800x600With32BitsFullScreenAndTheDecorationsChecked) {
  for (const int id : {IDC_KUNG_FU, IDC_BEER, IDC_FULLSCREEN, IDC_RESOLUTION_800, IDC_DEPTH_32}) {
    EXPECT_TRUE(headless::DialogButtonChecked(id)) << id;
  }
  for (const int id : {IDC_RESOLUTION_1024, IDC_DEPTH_16}) {
    EXPECT_FALSE(headless::DialogButtonChecked(id)) << id;
  }
}

// One OK press: the buttons are changed after the dialog is initialised, then `before` is written
// into DisplaySettings, so the comparison shows exactly which fields OK rewrites and which it
// leaves alone.
struct OkCase {
  const char* name;
  std::vector<std::pair<int, bool>> buttons;  // set before OK
  DisplaySettingsFields before;
  DisplaySettingsFields expected;
};

TEST_F(SetupDialog, OkReadsTheControlsIntoTheSettings) {
  const OkCase cases[] = {
      {"defaults", {}, {}, {800, 600, 32, 1}},
      {"windowed", {{IDC_FULLSCREEN, false}}, {}, {800, 600, 32, 0}},
      {"1024 at 16 bits",
       {{IDC_RESOLUTION_800, false},
        {IDC_RESOLUTION_1024, true},
        {IDC_DEPTH_32, false},
        {IDC_DEPTH_16, true}},
       {},
       {1024, 768, 16, 1}},
      // A checked box leaves the field alone rather than setting it to 1.
      {"fullscreen keeps its value when checked", {}, {800, 600, 32, 7}, {800, 600, 32, 7}},
      {"neither resolution keeps the size",
       {{IDC_RESOLUTION_800, false}, {IDC_RESOLUTION_1024, false}},
       {640, 480, 32, 1},
       {640, 480, 32, 1}},
      {"neither depth means 32", {{IDC_DEPTH_32, false}}, {800, 600, 16, 1}, {800, 600, 32, 1}},
  };
  for (const OkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset and re-initialise for every case, so the buttons a case changed do not carry over into
    // the next one.
    headless::Reset();
    SetupDialogProc(dialog, platform::WM_INITDIALOG, 0, 0);
    for (const auto& [id, checked] : c.buttons) platform::CheckDlgButton(dialog, id, checked);
    // Written after WM_INITDIALOG so that the set-up values are the ones OK sees.
    DisplaySettings = c.before;

    // OK is handled (true) and ends the dialog, which the last recorded call confirms.
    EXPECT_TRUE(SetupDialogProc(dialog, platform::WM_COMMAND, platform::IDOK, 0));

    EXPECT_EQ(DisplaySettings.width, c.expected.width);
    EXPECT_EQ(DisplaySettings.height, c.expected.height);
    EXPECT_EQ(DisplaySettings.colorBits, c.expected.colorBits);
    EXPECT_EQ(DisplaySettings.fullscreen, c.expected.fullscreen);
    EXPECT_EQ(headless::Calls().back(), "EndDialog");
  }
}

TEST_F(SetupDialog, OkIsDispatchedOnTheControlIdWhateverTheNotification) {
  platform::CheckDlgButton(dialog, IDC_FULLSCREEN, false);
  // Notification code 5 in the high word, IDOK in the low word: the procedure must still take this
  // as OK, so it reads only the low word.
  EXPECT_TRUE(SetupDialogProc(dialog, platform::WM_COMMAND, (5u << 16) | platform::IDOK, 0));
  EXPECT_EQ(DisplaySettings.fullscreen, 0);
}

TEST_F(SetupDialog, OtherControlsAndMessagesAreLeftToTheDialog) {
  // Radio buttons, check boxes and an unknown id 1234 all fall through unhandled.
  for (const int id : {IDC_RESOLUTION_1024, IDC_DEPTH_16, IDC_FULLSCREEN, IDC_BEER, 1234}) {
    EXPECT_FALSE(SetupDialogProc(dialog, platform::WM_COMMAND, id, 0)) << id;
  }
  EXPECT_FALSE(SetupDialogProc(dialog, platform::WM_CLOSE, 0, 0));
  // Calls() may be empty here, since nothing in this test needs to call the platform.
  EXPECT_TRUE(headless::Calls().empty() || headless::Calls().back() != "EndDialog");
  EXPECT_EQ(DisplaySettings.width, 800);
}

TEST_F(SetupDialog, CancelEndsTheProcessWithCodeZero) {
  // Runs in a child process, because Cancel ends the process with exit code 0 instead of
  // returning.
  EXPECT_EXIT(Command(platform::IDCANCEL), ::testing::ExitedWithCode(0), "");
}

TEST(SetupDialogTemplate, GroupsEachRadioPairOnItsOwn) {
  // The depth pair opens a new group, and the next group mark after it closes it.
  int group = 0;
  // Each control with WS_GROUP opens a new group number, and each radio button records the number
  // it falls under, so the two buttons of a pair get equal numbers only if no group mark lies
  // between them.
  std::map<int, int> groupOf;
  for (const DialogControl& control : kSetupDialog.controls) {
    if (control.Has(dialog_style::WS_GROUP)) ++group;
    if (control.kind == ControlKind::RadioButton) groupOf[control.id] = group;
  }
  EXPECT_EQ(groupOf[IDC_RESOLUTION_800], groupOf[IDC_RESOLUTION_1024]);
  EXPECT_EQ(groupOf[IDC_DEPTH_16], groupOf[IDC_DEPTH_32]);
  EXPECT_NE(groupOf[IDC_RESOLUTION_800], groupOf[IDC_DEPTH_16]);
  // Pins the template's control count, so adding or removing a control has to update this test as
  // well.
  EXPECT_EQ(kSetupDialog.controls.size(), 18u);
}

}  // namespace
