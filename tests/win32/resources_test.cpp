// resources_test.cpp -- the executable's own resources on Windows: every bitmap the
// artwork generator painted comes back from FindBitmapResource as the very file it
// wrote, the launch dialog resource is the control table, control for control, and the
// program carries its icon, its manifest and its version as Explorer reads them.
// Runs from the folder of the painted bitmaps.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "resources/bitmap_ids.h"
#include "resources/dialog_template.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BitmapResources, EveryPaintedBitmapComesBackAsTheFileThatWasPainted) {
  int bitmaps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().extension() != ".bmp") continue;
    const auto id = static_cast<uint16_t>(std::stoi(entry.path().stem().string()));
    const std::vector<uint8_t> painted = ReadFile(entry.path());
    const std::span<const uint8_t> found = platform::FindBitmapResource(id);
    ASSERT_FALSE(found.empty()) << "bitmap " << id << " is not a resource";
    EXPECT_EQ(painted, std::vector<uint8_t>(found.begin(), found.end())) << "bitmap " << id;
    ++bitmaps;
  }
  // The dialog's banner is among them: a 16-bit picture with its own colour layout.
  EXPECT_FALSE(platform::FindBitmapResource(kBannerBitmap).empty());
  EXPECT_GT(bitmaps, 0) << "no painted bitmaps in the working directory";
}

TEST(BitmapResources, AnIdWithoutABitmapGivesNothing) {
  EXPECT_TRUE(platform::FindBitmapResource(100).empty());
  EXPECT_TRUE(platform::FindBitmapResource(149).empty());  // a dialog, not a bitmap
}

std::string Ordinal(int number) {
  std::string text = std::to_string(number);
  text.insert(text.begin(), '#');
  return text;
}

// Reads a DLGTEMPLATEEX as Windows lays it out in the resource section.
class TemplateReader {
 public:
  explicit TemplateReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  uint16_t Word() {
    const uint16_t value = static_cast<uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
    Advance(2);
    return value;
  }
  uint32_t Dword() {
    const uint32_t low = Word();
    return low | static_cast<uint32_t>(Word()) << 16;
  }
  uint8_t Byte() {
    const uint8_t value = bytes_[at_];
    Advance(1);
    return value;
  }
  // A string or an ordinal: ordinals read as "#<number>".
  std::string NameOrOrdinal() {
    if (Peek() == 0xFFFF) {
      Word();
      return Ordinal(Word());
    }
    return Text();
  }
  std::string Text() {
    std::string text;
    for (uint16_t c = Word(); c != 0; c = Word()) text += static_cast<char>(c);  // ASCII here
    return text;
  }
  void AlignDword() { at_ = (at_ + 3) & ~size_t{3}; }

 private:
  uint16_t Peek() const { return static_cast<uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8); }
  void Advance(size_t count) {
    at_ += count;
    if (at_ > size_) throw std::out_of_range("read past the dialog resource");
  }

  const uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
};

// A system control class by the name or by the ordinal that stands for it.
std::string ClassName(std::string nameOrOrdinal) {
  if (nameOrOrdinal == "#128") return "BUTTON";
  if (nameOrOrdinal == "#130") return "STATIC";
  for (char& c : nameOrOrdinal) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return nameOrOrdinal;
}

TEST(DialogResource, IsTheControlTable) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(kSetupDialog.resourceId), RT_DIALOG);
  ASSERT_NE(resource, nullptr) << "no dialog resource " << kSetupDialog.resourceId;
  const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, resource)));
  TemplateReader read(bytes, SizeofResource(module, resource));

  EXPECT_EQ(read.Word(), 1);       // dlgVer
  EXPECT_EQ(read.Word(), 0xFFFF);  // an extended template
  read.Dword();                    // help id
  EXPECT_EQ(read.Dword(), 0u);     // no extended style
  EXPECT_EQ(read.Dword(), kSetupDialog.style);
  const uint16_t count = read.Word();
  ASSERT_EQ(count, kSetupDialog.controls.size());
  EXPECT_EQ(read.Word(), 0);  // x
  EXPECT_EQ(read.Word(), 0);  // y
  EXPECT_EQ(read.Word(), kSetupDialog.cx);
  EXPECT_EQ(read.Word(), kSetupDialog.cy);
  EXPECT_EQ(read.NameOrOrdinal(), "");  // no menu
  EXPECT_EQ(read.NameOrOrdinal(), "");  // the default dialog class
  EXPECT_EQ(read.Text(), kSetupDialog.caption);
  EXPECT_EQ(read.Word(), kSetupDialog.fontPoints);
  EXPECT_EQ(read.Word(), kSetupDialog.fontWeight);
  EXPECT_EQ(read.Byte(), 0);  // not italic
  EXPECT_EQ(read.Byte(), 0);  // character set 0
  EXPECT_EQ(read.Text(), kSetupDialog.fontName);

  constexpr uint32_t kImpliedStyle = WS_CHILD | WS_VISIBLE;  // <windows.h>, as windres knows them
  for (const DialogControl& control : kSetupDialog.controls) {
    SCOPED_TRACE("control " + std::to_string(control.id) + " \"" + std::string(control.text) +
                 "\"");
    read.AlignDword();
    read.Dword();                 // help id
    EXPECT_EQ(read.Dword(), 0u);  // no extended style
    // Group boxes are clipped to the buttons they frame, which come before them.
    const uint32_t clipped = control.kind == ControlKind::GroupBox ? WS_CLIPSIBLINGS : 0;
    EXPECT_EQ(read.Dword(), kImpliedStyle | clipped | control.style);
    EXPECT_EQ(read.Word(), control.x);
    EXPECT_EQ(read.Word(), control.y);
    EXPECT_EQ(read.Word(), control.cx);
    EXPECT_EQ(read.Word(), control.cy);
    EXPECT_EQ(static_cast<int32_t>(read.Dword()), control.id);
    const bool isStatic = control.kind == ControlKind::Label || control.kind == ControlKind::Bitmap;
    EXPECT_EQ(ClassName(read.NameOrOrdinal()), isStatic ? "STATIC" : "BUTTON");
    const std::string text = read.NameOrOrdinal();
    if (control.kind == ControlKind::Bitmap) {
      EXPECT_EQ(text, Ordinal(control.bitmapId));
    } else {
      EXPECT_EQ(text, control.text);
    }
    const uint16_t extra = read.Word();
    for (uint16_t i = 0; i < extra; ++i) read.Byte();
  }
}

std::string ResourceText(const char* type, int id) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (resource == nullptr) return {};
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, resource)));
  return std::string(bytes, SizeofResource(module, resource));
}

TEST(ProgramResources, ManifestAsksForSharpDrawingThemedControlsAndLowColourModes) {
  const std::string manifest = ResourceText(MAKEINTRESOURCEA(24), 1);  // RT_MANIFEST
  ASSERT_FALSE(manifest.empty()) << "no manifest";
  for (const char* wanted :
       {"<dpiAware>true/pm</dpiAware>", "<dpiAwareness>PerMonitorV2, PerMonitor</dpiAwareness>",
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", "level=\"asInvoker\""}) {
    EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
  }
  // Vista and 7 are declared; 8, 8.1 and 10 (and later) are not, since Windows refuses
  // modes below 32 bits per pixel to programs that declare them.
  EXPECT_NE(manifest.find("{e2011457-1546-43c5-a5fe-008deee3d3f0}"), std::string::npos);
  EXPECT_NE(manifest.find("{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"), std::string::npos);
  for (const char* later :
       {"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_EQ(manifest.find(later), std::string::npos) << later;
  }
}

TEST(ProgramResources, IconHoldsTheSizesWindowsDraws) {
  const std::string group = ResourceText(RT_GROUP_ICON, 1);
  ASSERT_GE(group.size(), 6u) << "no icon group";
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(group[at]); };
  const int count = byte(4) | byte(5) << 8;
  ASSERT_EQ(group.size(), 6u + 14u * static_cast<size_t>(count));
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) {
    const size_t entry = 6 + 14 * static_cast<size_t>(i);
    sizes.push_back(byte(entry) == 0 ? 256 : byte(entry));  // 0 stands for 256
    EXPECT_EQ(byte(entry), byte(entry + 1)) << "a square icon";
    EXPECT_EQ(byte(entry + 6) | byte(entry + 7) << 8, 32) << "32 bits per pixel";
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
  // The window's own icon loads from it at the caption's size.
  EXPECT_NE(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1), IMAGE_ICON, 16, 16, 0),
            nullptr);
}

TEST(ProgramResources, VersionNamesTheProductAndTheProjectVersion) {
  ASSERT_FALSE(ResourceText(RT_VERSION, 1).empty()) << "no version information";
  // Read as Explorer reads it: from the file.
  char path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
  const DWORD size = GetFileVersionInfoSizeA(path, nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> copy(size);
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, copy.data()));
  const auto text = [&](const char* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(copy.data(), key.c_str(), &value, &length) || length == 0)
      return std::string();
    return std::string(static_cast<const char*>(value));
  };
  EXPECT_EQ(text("ProductName"), "kv2005");
  EXPECT_EQ(text("ProductVersion"), KV_VERSION);
  EXPECT_EQ(text("FileVersion"), KV_VERSION);
  EXPECT_NE(text("FileDescription").find("Korvale 2005"), std::string::npos);
  EXPECT_EQ(text("LegalCopyright"), KV_COPYRIGHT);  // the licence's line
  void* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(copy.data(), "\\", &fixed, &length));
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
