// dialog_template.h -- the launch dialog, resource 149: its frame and its 18 controls
// in tab order, positions and sizes in dialog units. The toolkit view is built from
// this table; the dialog procedure knows the controls only by id.
#pragma once

#include <array>

#include "resources/bitmap_ids.h"
#include "resources/dialog_types.h"

inline constexpr int IDC_RESOLUTION_800 = 1006;
inline constexpr int IDC_RESOLUTION_1024 = 1007;
inline constexpr int IDC_DEPTH_16 = 1010;
inline constexpr int IDC_DEPTH_32 = 1011;
inline constexpr int IDC_FULLSCREEN = 1012;
inline constexpr int IDC_BEER = 1014;
inline constexpr int IDC_KUNG_FU = 1015;

namespace detail {
// The styles the table below spells out, and nothing more of the style namespace.
using dialog_style::BS_AUTOCHECKBOX;
using dialog_style::BS_AUTORADIOBUTTON;
using dialog_style::BS_DEFPUSHBUTTON;
using dialog_style::BS_FLAT;
using dialog_style::BS_GROUPBOX;
using dialog_style::SS_BITMAP;
using dialog_style::SS_LEFT;
using dialog_style::SS_REALSIZEIMAGE;
using dialog_style::WS_BORDER;
using dialog_style::WS_DISABLED;
using dialog_style::WS_GROUP;
using dialog_style::WS_TABSTOP;
using enum ControlKind;
inline constexpr std::array<DialogControl, 18> kSetupControls{{
    {1, PushButton, BS_DEFPUSHBUTTON | BS_FLAT | WS_TABSTOP, "NINJA!", 0, 17, 129, 58, 14},
    {IDC_RESOLUTION_800, RadioButton, BS_AUTORADIOBUTTON, "800 x 600", 0, 19, 79, 45, 10},
    {IDC_RESOLUTION_1024, RadioButton, BS_AUTORADIOBUTTON, "1024 x 768", 0, 19, 89, 50, 10},
    {-1, GroupBox, BS_GROUPBOX, "Resolution", 0, 17, 70, 58, 30},
    // The two depth buttons are only as wide as their button, so their own text
    // never shows; the labels beside them say what they are.
    {IDC_DEPTH_16, RadioButton, BS_AUTORADIOBUTTON | WS_GROUP, "Radio1", 0, 82, 79, 10, 10},
    {IDC_DEPTH_32, RadioButton, BS_AUTORADIOBUTTON, "Radio1", 0, 82, 89, 10, 10},
    {-1, Label, SS_LEFT, "16 bpp", 0, 92, 79, 30, 10},
    {-1, Label, SS_LEFT, "32 bpp", 0, 92, 89, 25, 10},
    {-1, GroupBox, BS_GROUPBOX, "Misc stuff", 0, 78, 103, 54, 42},
    {IDC_FULLSCREEN, CheckBox, BS_AUTOCHECKBOX | WS_TABSTOP, "", 0, 82, 112, 10, 10},
    {-1, Label, SS_LEFT | WS_GROUP, "Fullscreen", 0, 96, 113, 33, 10},
    {IDC_BEER, CheckBox, BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, "", 0, 82, 122, 10, 10},
    {-1, Label, SS_LEFT | WS_GROUP, "Beer", 0, 96, 123, 17, 10},
    {2, PushButton, BS_DEFPUSHBUTTON | BS_FLAT | WS_TABSTOP, "BUSH!", 0, 17, 107, 58, 14},
    {-1, Bitmap, SS_BITMAP | SS_REALSIZEIMAGE | WS_BORDER, "", kBannerBitmap, 2, 1, 147, 62},
    {-1, GroupBox, BS_GROUPBOX, "Depth", 0, 78, 70, 54, 30},
    {IDC_KUNG_FU, CheckBox, BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, "", 0, 82, 133, 16, 8},
    {-1, Label, SS_LEFT | WS_GROUP, "Kung Fu", 0, 96, 132, 31, 11},
}};
}  // namespace detail

inline constexpr DialogTemplate kSetupDialog{
    149,
    "Korvale 2005 Viviro by Vesko",
    "Verdana",
    8,
    400,
    dialog_style::WS_POPUP | dialog_style::WS_CAPTION | dialog_style::DS_MODALFRAME |
        dialog_style::DS_CENTER | dialog_style::DS_SETFONT,
    151,
    151,
    detail::kSetupControls,
};
