// dialog_rc.cpp -- a build tool run on the build machine: writes the launch dialog's
// control table as a DIALOGEX resource script for windres, so that Windows shows the
// dialog from the same table the Linux dialog is built from.
//
//   kv2005-dialog-rc OUTPUT.rc
#include <cstdio>
#include <string>
#include <string_view>

#include "resources/dialog_template.h"

namespace {

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

const char* WindowClass(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label:
    case ControlKind::Bitmap:
      return "Static";
    default:
      return "Button";
  }
}

// The window styles of a control as Windows gets them. A group box comes after the
// buttons inside it, so it paints over them, and a themed group box fills a band
// inside its frame: the "Resolution" circles, two dialog units from that frame, lost
// their left edge. Clipped to the siblings above it, the box leaves them whole.
uint32_t NativeStyle(const DialogControl& control) {
  using namespace dialog_style;
  const uint32_t style = WS_CHILD | WS_VISIBLE | control.style;
  return control.kind == ControlKind::GroupBox ? style | WS_CLIPSIBLINGS : style;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace dialog_style;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.rc\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const DialogTemplate& dialog = kSetupDialog;
  std::fprintf(out, "// Generated from resources/dialog_template.h; do not edit.\n");
  std::fprintf(out, "%d DIALOGEX 0, 0, %d, %d\n", dialog.resourceId, dialog.cx, dialog.cy);
  std::fprintf(out, "STYLE 0x%08X\n", dialog.style);
  std::fprintf(out, "CAPTION %s\n", Quoted(dialog.caption).c_str());
  std::fprintf(out, "FONT %d, %s, %d, 0, 0\n", dialog.fontPoints, Quoted(dialog.fontName).c_str(),
               dialog.fontWeight);
  std::fprintf(out, "BEGIN\n");
  for (const DialogControl& control : dialog.controls) {
    // A picture control's text names its bitmap resource by number.
    const std::string text = control.kind == ControlKind::Bitmap ? std::to_string(control.bitmapId)
                                                                 : Quoted(control.text);
    std::fprintf(out, "  CONTROL %s, %d, \"%s\", 0x%08X, %d, %d, %d, %d\n", text.c_str(),
                 control.id, WindowClass(control.kind), NativeStyle(control), control.x, control.y,
                 control.cx, control.cy);
  }
  std::fprintf(out, "END\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
