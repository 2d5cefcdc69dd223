// dialog_types.h -- what a dialog template is made of: the frame, the controls with
// their kinds and window styles, positions and sizes in dialog units. Each platform
// builds its native dialog from such a table (GTK widgets, a DIALOGEX resource).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace dialog_style {
inline constexpr uint32_t WS_POPUP = 0x80000000;
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
inline constexpr uint32_t WS_CAPTION = 0x00C00000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_GROUP = 0x00020000;
inline constexpr uint32_t WS_TABSTOP = 0x00010000;
inline constexpr uint32_t DS_MODALFRAME = 0x0080;
inline constexpr uint32_t DS_SETFONT = 0x0040;
inline constexpr uint32_t DS_CENTER = 0x0800;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001;
inline constexpr uint32_t BS_AUTOCHECKBOX = 0x0003;
inline constexpr uint32_t BS_GROUPBOX = 0x0007;
inline constexpr uint32_t BS_AUTORADIOBUTTON = 0x0009;
inline constexpr uint32_t BS_FLAT = 0x8000;
inline constexpr uint32_t SS_LEFT = 0x0000;
inline constexpr uint32_t SS_BITMAP = 0x000E;
inline constexpr uint32_t SS_REALSIZEIMAGE = 0x0800;
}  // namespace dialog_style

enum class ControlKind { PushButton, RadioButton, CheckBox, GroupBox, Label, Bitmap };

struct DialogControl {
  int id;  // -1: never addressed by the program
  ControlKind kind;
  uint32_t style;  // WS_CHILD | WS_VISIBLE are implied
  std::string_view text;
  int bitmapId;  // the picture of a Bitmap control, else 0
  int x, y, cx, cy;

  constexpr bool Has(uint32_t flag) const { return (style & flag) == flag; }
};

struct DialogTemplate {
  int resourceId;
  std::string_view caption;
  std::string_view fontName;
  int fontPoints;
  int fontWeight;
  uint32_t style;
  int cx, cy;
  std::span<const DialogControl> controls;
};

// Whether control `index` is drawn greyed: a disabled control, and a label that follows
// a disabled check box or radio button with no text of its own, since that label is
// the box's text as the viewer reads it.
constexpr bool DrawnGreyed(std::span<const DialogControl> controls, size_t index) {
  const DialogControl& control = controls[index];
  if (control.Has(dialog_style::WS_DISABLED)) return true;
  if (control.kind != ControlKind::Label || index == 0) return false;
  const DialogControl& box = controls[index - 1];
  return (box.kind == ControlKind::CheckBox || box.kind == ControlKind::RadioButton) &&
         box.text.empty() && box.Has(dialog_style::WS_DISABLED);
}
