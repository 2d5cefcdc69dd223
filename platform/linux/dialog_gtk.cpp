// dialog_gtk.cpp -- modal dialogs on Linux with GTK 3, built from a dialog template.
//
// Controls sit on a fixed grid at their template positions, dialog units turned into
// pixels with the dialog font's metrics as the template's own system does: a
// horizontal unit is a quarter of the font's average character width, a vertical
// unit an eighth of its height. Groups follow the template's group marks, so each
// run of radio buttons switches on its own. Return sends IDOK (or the focused push
// button's id), Escape sends IDCANCEL; the caption bar has no close box.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/display_lost.h"
#include "platform/platform.h"

struct platform::Dialog {
  GtkWidget* window = nullptr;
  platform::DialogProc procedure = nullptr;
  std::map<int, GtkWidget*> controls;  // by id
  intptr_t result = 0;
  bool ended = false;
  bool initialising = false;
};

namespace {

struct DialogUnits {
  double x;  // pixels per horizontal dialog unit
  double y;  // pixels per vertical dialog unit
};

DialogUnits MeasureDialogUnits(const DialogTemplate& dialogTemplate) {
  PangoFontMap* fontMap = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(fontMap);
  const std::string font =
      std::string(dialogTemplate.fontName) + " " + std::to_string(dialogTemplate.fontPoints);
  PangoFontDescription* description = pango_font_description_from_string(font.c_str());
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  pango_font_description_free(description);
  g_object_unref(context);
  const double averageWidth = (width / 26.0 + 1.0) / 2.0;
  return {averageWidth / 4.0, height / 8.0};
}

// The style below is scoped to the dialog by this name, so the message boxes that
// follow it keep the toolkit's own look.
constexpr char kDialogName[] = "launch-dialog";

int ToPixels(int dialogUnits, double scale) { return static_cast<int>(dialogUnits * scale + 0.5); }

// The template's rectangles are the controls' sizes. The toolkit's theme asks more
// of a button (a minimum height and padding made for touch-sized rows) and of a
// check box than a 14-unit button or an 8-unit check box has, and a fixed layout
// then lets the control grow past its rectangle over its neighbours. So the dialog
// drops those minimums, and its check and radio indicators are sized to fit the
// smallest such control of the table, with one pixel to spare.
GtkCssProvider* MakeDialogStyle(const DialogTemplate& dialogTemplate, const DialogUnits& units) {
  int smallestToggle = 1 << 20;
  for (const DialogControl& control : dialogTemplate.controls) {
    if (control.kind == ControlKind::CheckBox || control.kind == ControlKind::RadioButton) {
      smallestToggle = std::min(smallestToggle, ToPixels(control.cy, units.y));
    }
  }
  const int indicatorBorder = 1;
  const int indicator = std::clamp(smallestToggle - 2 * indicatorBorder - 1, 6, 14);

  const std::string scope = std::string("window#") + kDialogName;
  std::string rules;
  rules += scope + ", " + scope + " * { font-family: \"" + std::string(dialogTemplate.fontName) +
           "\"; font-size: " + std::to_string(dialogTemplate.fontPoints) + "pt; }\n";
  // A flat button has a plain outline and no drop shadow below its rectangle.
  rules += scope + " button { min-height: 0; min-width: 0; padding: 0 4px; box-shadow: none; }\n";
  rules += scope + " checkbutton, " + scope + " radiobutton { min-height: 0; padding: 0; }\n";
  rules += scope + " check, " + scope + " radio { min-width: " + std::to_string(indicator) +
           "px; min-height: " + std::to_string(indicator) +
           "px; border-width: " + std::to_string(indicatorBorder) +
           "px; margin: 0 3px 0 0; box-shadow: none; }\n";
  rules += scope + " check:only-child, " + scope + " radio:only-child { margin: 0; }\n";

  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, rules.c_str(), -1, nullptr);
  return css;
}

void SendCommand(platform::Dialog* dialog, int controlId) {
  if (dialog->initialising || dialog->ended) return;
  dialog->procedure(dialog, platform::WM_COMMAND, static_cast<uintptr_t>(controlId & 0xFFFF), 0);
}

void OnClicked(GtkWidget* widget, gpointer data) {
  auto* dialog = static_cast<platform::Dialog*>(data);
  SendCommand(dialog, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "control-id")));
}

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* dialog = static_cast<platform::Dialog*>(data);
  if (event->keyval == GDK_KEY_Escape) {
    SendCommand(dialog, platform::IDCANCEL);
    return TRUE;
  }
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
    // A focused push button takes Return for itself, as the default button would.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog->window));
    int id = platform::IDOK;
    if (focus != nullptr && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus)) {
      id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(focus), "control-id"));
    }
    SendCommand(dialog, id);
    return TRUE;
  }
  return FALSE;
}

// The banner is a 16-bit bitmap (5 bits per channel), which GTK's loaders do not
// all read; it is decoded here into a pixbuf.
GdkPixbuf* LoadBanner(int bitmapId) {
  const std::span<const uint8_t> file =
      platform::FindBitmapResource(static_cast<uint16_t>(bitmapId));
  auto u16 = [&](size_t at) { return static_cast<unsigned>(file[at] | file[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || u16(28) != 16 || u32(30) != 0) {
    return nullptr;
  }
  const int width = static_cast<int>(u32(18));
  const int height = static_cast<int>(u32(22));
  const size_t offset = u32(10);
  const size_t stride = (static_cast<size_t>(width) * 2 + 3) & ~size_t{3};
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096 ||
      offset + stride * static_cast<size_t>(height) > file.size()) {
    return nullptr;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    const size_t row = offset + stride * static_cast<size_t>(height - 1 - y);  // bottom-up
    for (int x = 0; x < width; ++x) {
      const unsigned pixel = u16(row + static_cast<size_t>(x) * 2);
      guchar* out = pixels + y * rowstride + x * 3;
      out[0] = static_cast<guchar>(((pixel >> 10) & 31) * 255 / 31);
      out[1] = static_cast<guchar>(((pixel >> 5) & 31) * 255 / 31);
      out[2] = static_cast<guchar>((pixel & 31) * 255 / 31);
    }
  }
  return pixbuf;
}

GtkWidget* MakeControl(const DialogControl& control, GSList*& radioGroup) {
  using namespace dialog_style;
  const std::string text(control.text);
  // A button only as wide as its box has no room for its text.
  const bool roomForText = control.cx > 12;
  switch (control.kind) {
    case ControlKind::PushButton:
      // A flat button still has its outline; GTK's reliefless buttons have none.
      return gtk_button_new_with_label(text.c_str());
    case ControlKind::RadioButton: {
      GtkWidget* radio = roomForText ? gtk_radio_button_new_with_label(radioGroup, text.c_str())
                                     : gtk_radio_button_new(radioGroup);
      radioGroup = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radio));
      return radio;
    }
    case ControlKind::CheckBox:
      return roomForText && !text.empty() ? gtk_check_button_new_with_label(text.c_str())
                                          : gtk_check_button_new();
    case ControlKind::GroupBox:
      return gtk_frame_new(text.c_str());
    case ControlKind::Label: {
      GtkWidget* label = gtk_label_new(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
      return label;
    }
    case ControlKind::Bitmap: {
      GdkPixbuf* banner = LoadBanner(control.bitmapId);
      GtkWidget* image = banner ? gtk_image_new_from_pixbuf(banner) : gtk_image_new();
      if (banner) g_object_unref(banner);
      GtkWidget* border = gtk_frame_new(nullptr);
      gtk_frame_set_shadow_type(GTK_FRAME(border), GTK_SHADOW_IN);
      gtk_container_add(GTK_CONTAINER(border), image);
      return border;
    }
  }
  return nullptr;
}

}  // namespace

namespace platform {

intptr_t DialogBox(const DialogTemplate& dialogTemplate, DialogProc procedure) {
  // Without a display there is no dialog: the caller decides what the user is told.
  if (!gtk_init_check(nullptr, nullptr)) return kDialogFailed;

  Dialog dialog;
  dialog.procedure = procedure;
  const DialogUnits units = MeasureDialogUnits(dialogTemplate);

  dialog.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(dialog.window);
  gtk_window_set_title(window, std::string(dialogTemplate.caption).c_str());
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_deletable(window, FALSE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_widget_set_size_request(dialog.window, ToPixels(dialogTemplate.cx, units.x),
                              ToPixels(dialogTemplate.cy, units.y));

  gtk_widget_set_name(dialog.window, kDialogName);
  GtkCssProvider* css = MakeDialogStyle(dialogTemplate, units);
  GdkScreen* screen = gdk_screen_get_default();
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(dialog.window), fixed);

  GSList* radioGroup = nullptr;
  GList* focusChain = nullptr;
  for (const DialogControl& control : dialogTemplate.controls) {
    if (control.Has(dialog_style::WS_GROUP)) radioGroup = nullptr;
    GtkWidget* widget = MakeControl(control, radioGroup);
    if (control.kind != ControlKind::RadioButton) radioGroup = nullptr;
    gtk_widget_set_size_request(widget, ToPixels(control.cx, units.x),
                                ToPixels(control.cy, units.y));
    gtk_fixed_put(GTK_FIXED(fixed), widget, ToPixels(control.x, units.x),
                  ToPixels(control.y, units.y));
    gtk_widget_set_sensitive(widget, !control.Has(dialog_style::WS_DISABLED));
    gtk_widget_set_can_focus(widget, control.Has(dialog_style::WS_TABSTOP));
    if (control.Has(dialog_style::WS_TABSTOP)) focusChain = g_list_append(focusChain, widget);
    if (control.id != -1) {
      g_object_set_data(G_OBJECT(widget), "control-id", GINT_TO_POINTER(control.id));
      dialog.controls[control.id] = widget;
      if (GTK_IS_BUTTON(widget))
        g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), &dialog);
    }
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_container_set_focus_chain(GTK_CONTAINER(fixed), focusChain);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_list_free(focusChain);

  g_signal_connect(dialog.window, "key-press-event", G_CALLBACK(OnKeyPress), &dialog);
  // No close box: a close request from the window manager is refused.
  g_signal_connect(dialog.window, "delete-event", G_CALLBACK(gtk_true), nullptr);

  dialog.initialising = true;
  procedure(&dialog, WM_INITDIALOG, 0, 0);
  dialog.initialising = false;

  gtk_widget_show_all(dialog.window);
  // Once the dialog is on the display: GDK's own handler, set up by then, would end the
  // program silently.
  platform_linux::ReportLostDisplay();
  while (!dialog.ended) gtk_main_iteration();

  gtk_widget_destroy(dialog.window);
  while (gtk_events_pending()) gtk_main_iteration();
  gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(css));
  g_object_unref(css);
  return dialog.result;
}

void CheckDlgButton(Dialog* dialog, int controlId, bool checked) {
  const auto found = dialog->controls.find(controlId);
  if (found != dialog->controls.end() && GTK_IS_TOGGLE_BUTTON(found->second)) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(found->second), checked);
  }
}

void CheckRadioButton(Dialog* dialog, int firstId, int lastId, int checkId) {
  for (int id = firstId; id <= lastId; ++id) CheckDlgButton(dialog, id, id == checkId);
}

bool IsDlgButtonChecked(Dialog* dialog, int controlId) {
  const auto found = dialog->controls.find(controlId);
  return found != dialog->controls.end() && GTK_IS_TOGGLE_BUTTON(found->second) &&
         gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(found->second));
}

void EndDialog(Dialog* dialog, intptr_t result) {
  dialog->result = result;
  dialog->ended = true;
}

}  // namespace platform
