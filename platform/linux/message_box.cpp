// message_box.cpp -- the show's message boxes on Linux: GTK 3 message dialogs, the
// toolkit and look of the launch dialog, with SDL's own box where GTK cannot open.
//
// How a box maps onto GTK:
// - the caption is the window title, the text the dialog's one message, shown as given;
// - the icon flags pick the message type and its icon: exclamation a warning, error
//   an error, information an information box; a box with no icon flag shows none;
// - there is no owner: the box is a toplevel of its own, kept above the show's window
//   so a full-screen show cannot hide it;
// - Return answers the focused button, which is Yes (or OK) when the box opens; Escape
//   and a close request answer No in a Yes/No box and OK in an OK box.
// When GTK cannot reach a display, SDL's box is tried, and when that fails too the text
// goes to standard error and the box's safe answer is taken, so the viewer still
// learns why the show ended.
#include <SDL.h>
#include <gtk/gtk.h>

#include <array>
#include <csignal>
#include <cstdio>

#include "platform/linux/display_lost.h"
#include "platform/platform.h"

namespace {

// SDL turns SIGINT and SIGTERM (and the show SIGHUP) into a close request that only the
// message loop reads, so while a modal box waits for its answer they would go unheard.
// A box has nothing to save, so for as long as it is up they end the program as they
// do by default. A signal ignored from the start (nohup, a background job) stays
// ignored.
class DefaultStopSignals {
 public:
  DefaultStopSignals() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
      struct sigaction byDefault {};
      byDefault.sa_handler = SIG_DFL;
      sigemptyset(&byDefault.sa_mask);
      changed_[i] = sigaction(kSignals[i], nullptr, &previous_[i]) == 0 &&
                    previous_[i].sa_handler != SIG_IGN &&
                    sigaction(kSignals[i], &byDefault, nullptr) == 0;
    }
  }
  ~DefaultStopSignals() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
      if (changed_[i]) sigaction(kSignals[i], &previous_[i], nullptr);
    }
  }
  DefaultStopSignals(const DefaultStopSignals&) = delete;
  DefaultStopSignals& operator=(const DefaultStopSignals&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
  std::array<struct sigaction, 3> previous_{};
  std::array<bool, 3> changed_{};
};

using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using platform::MB_ICONERROR;
using platform::MB_ICONEXCLAMATION;
using platform::MB_ICONINFORMATION;
using platform::MB_YESNO;

constexpr uint32_t kIconMask = 0xF0;  // the flag bits that name the icon

bool HasIcon(uint32_t flags, uint32_t icon) { return (flags & kIconMask) == icon; }

// The answer a box gives when it is dismissed without a button: Escape or closing it.
int EscapeAnswer(uint32_t flags) { return (flags & MB_YESNO) != 0 ? IDNO : IDOK; }

// The standard icon names of the three kinds of box; null for a box without icon.
const char* IconName(uint32_t flags) {
  if (HasIcon(flags, MB_ICONEXCLAMATION)) return "dialog-warning";
  if (HasIcon(flags, MB_ICONERROR)) return "dialog-error";
  if (HasIcon(flags, MB_ICONINFORMATION)) return "dialog-information";
  return nullptr;
}

GtkMessageType MessageType(uint32_t flags) {
  if (HasIcon(flags, MB_ICONEXCLAMATION)) return GTK_MESSAGE_WARNING;
  if (HasIcon(flags, MB_ICONERROR)) return GTK_MESSAGE_ERROR;
  if (HasIcon(flags, MB_ICONINFORMATION)) return GTK_MESSAGE_INFO;
  return GTK_MESSAGE_OTHER;
}

bool ShowGtkBox(const char* text, const char* caption, uint32_t flags, int& answer) {
  if (!gtk_init_check(nullptr, nullptr)) return false;

  const bool yesNo = (flags & MB_YESNO) != 0;
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, MessageType(flags),
                                          GTK_BUTTONS_NONE, "%s", text);
  GtkWindow* window = GTK_WINDOW(box);
  gtk_window_set_title(window, caption);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  // The message type alone no longer draws an icon in GTK 3; the box sets its own.
  if (const char* icon = IconName(flags)) {
    GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), image);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(image);
  }
  GtkDialog* dialog = GTK_DIALOG(box);
  GtkWidget* defaultButton = nullptr;
  if (yesNo) {
    gtk_dialog_add_button(dialog, "_No", IDNO);
    defaultButton = gtk_dialog_add_button(dialog, "_Yes", IDYES);
  } else {
    defaultButton = gtk_dialog_add_button(dialog, "_OK", IDOK);
  }
  gtk_dialog_set_default_response(dialog, yesNo ? IDYES : IDOK);
  gtk_widget_grab_focus(defaultButton);

  // Once the box is on the display: GDK's own handler, set up by then, would end the
  // program silently.
  gtk_widget_show(box);
  platform_linux::ReportLostDisplay();
  const int response = gtk_dialog_run(dialog);

  answer =
      response == IDYES || response == IDNO || response == IDOK ? response : EscapeAnswer(flags);
  gtk_widget_destroy(box);
  // Let the box leave the screen before the show goes on.
  while (gtk_events_pending()) gtk_main_iteration();
  return true;
}

bool ShowSdlBox(const char* text, const char* caption, uint32_t flags, int& answer) {
  Uint32 boxFlags = 0;
  if (HasIcon(flags, MB_ICONEXCLAMATION)) {
    boxFlags = SDL_MESSAGEBOX_WARNING;
  } else if (HasIcon(flags, MB_ICONERROR)) {
    boxFlags = SDL_MESSAGEBOX_ERROR;
  } else if (HasIcon(flags, MB_ICONINFORMATION)) {
    boxFlags = SDL_MESSAGEBOX_INFORMATION;
  }
  const bool yesNo = (flags & MB_YESNO) != 0;
  const SDL_MessageBoxButtonData okButton[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK,
       "OK"}};
  const SDL_MessageBoxButtonData yesNoButtons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"}};
  const SDL_MessageBoxData box{
      boxFlags, nullptr, caption, text, yesNo ? 2 : 1, yesNo ? yesNoButtons : okButton, nullptr};
  answer = EscapeAnswer(flags);
  return SDL_ShowMessageBox(&box, &answer) == 0;
}

}  // namespace

namespace platform {

int MessageBox(const char* text, const char* caption, uint32_t flags) {
  const DefaultStopSignals stopSignals;
  int answer = 0;
  if (ShowGtkBox(text, caption, flags, answer)) return answer;
  if (ShowSdlBox(text, caption, flags, answer)) return answer;
  std::fprintf(stderr, "%s: %s\n", caption, text);
  return EscapeAnswer(flags);
}

}  // namespace platform
