// show_bitmaps.cpp -- the show's bitmaps read out of the show program's ELF file: its
// section headers give the bitmap section by name, whose directory gives each picture.
// The file is outside input to this program, so every offset is checked before use.
#include "tools/capture/show_bitmaps.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "resources/bitmap_section.h"
#include "resources/embedded_bitmaps.h"

namespace fs = std::filesystem;

namespace capture {

namespace {

// The section that FindBitmapResource answers from, read once at start-up.
std::vector<uint8_t> showBitmaps;

uint32_t ReadLittle32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

// Reads `size` bytes at `offset`; false when the file is shorter.
bool ReadAt(std::ifstream& file, uint64_t offset, void* out, uint64_t size) {
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
  return file.good();
}

bool DirectoryFits(std::span<const uint8_t> section) {
  const size_t magicSize = std::strlen(kBitmapSectionMagic);
  if (section.size() < kBitmapSectionHeaderSize ||
      std::memcmp(section.data(), kBitmapSectionMagic, magicSize) != 0)
    return false;
  const uint64_t count = ReadLittle32(section.data() + magicSize);
  const uint64_t directoryEnd = kBitmapSectionHeaderSize + count * kBitmapSectionRowSize;
  if (directoryEnd > section.size()) return false;
  for (uint64_t row = 0; row < count; ++row) {
    const uint8_t* fields = section.data() + kBitmapSectionHeaderSize + row * kBitmapSectionRowSize;
    const uint64_t offset = ReadLittle32(fields + 4);
    const uint64_t size = ReadLittle32(fields + 8);
    if (offset < directoryEnd || offset + size > section.size()) return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> ReadBitmapSection(const fs::path& program) {
  std::ifstream file(program, std::ios::binary);
  Elf64_Ehdr header;
  if (!file || !ReadAt(file, 0, &header, sizeof header)) return {};
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shstrndx == SHN_UNDEF || header.e_shstrndx >= header.e_shnum)
    return {};

  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(file, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
    return {};
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  // A program's section names take a few hundred bytes; a huge table is a broken file.
  if (names.sh_size > (1u << 20)) return {};
  std::vector<char> nameTable(names.sh_size + 1, '\0');
  if (!ReadAt(file, names.sh_offset, nameTable.data(), names.sh_size)) return {};

  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_PROGBITS || section.sh_name >= names.sh_size ||
        std::strcmp(nameTable.data() + section.sh_name, kBitmapSectionName) != 0)
      continue;
    // Its directory counts in 32 bits: anything past 4 GiB is not ours.
    if (section.sh_size > UINT32_MAX) return {};
    std::vector<uint8_t> bytes(section.sh_size);
    if (!ReadAt(file, section.sh_offset, bytes.data(), bytes.size())) return {};
    if (!DirectoryFits(bytes)) return {};
    return bytes;
  }
  return {};
}

std::span<const uint8_t> FindInBitmapSection(std::span<const uint8_t> section, uint16_t id) {
  if (section.size() < kBitmapSectionHeaderSize) return {};
  const uint32_t count = ReadLittle32(section.data() + std::strlen(kBitmapSectionMagic));
  for (uint32_t row = 0; row < count; ++row) {
    const uint8_t* fields = section.data() + kBitmapSectionHeaderSize + row * kBitmapSectionRowSize;
    if (ReadLittle32(fields) == id)
      return section.subspan(ReadLittle32(fields + 4), ReadLittle32(fields + 8));
  }
  return {};
}

bool LoadShowBitmaps(std::string& error) {
  std::error_code failed;
  const fs::path self = fs::read_symlink("/proc/self/exe", failed);
  if (failed) {
    error = "cannot tell where kv2005-capture lies: " + failed.message();
    return false;
  }
  const fs::path folder = self.parent_path();
  // The build folder holds the show beside the capture tool; an installed tree holds it
  // where the install rules put it. The launcher beside an installed capture tool is a
  // script, which holds no section and is passed over.
  const fs::path candidates[] = {folder / "kv2005",
                                 (folder / KV2005_INSTALLED_PROGRAM).lexically_normal()};
  for (const fs::path& program : candidates) {
    showBitmaps = ReadBitmapSection(program);
    if (!showBitmaps.empty()) return true;
  }
  error = "cannot read the show's pictures out of the show program: neither " +
          candidates[0].string() + " nor " + candidates[1].string() + " holds them";
  return false;
}

}  // namespace capture

// Stands in for the walker of the embedded table: with this definition in the program,
// the linker takes neither the walker nor the table from the resources library.
namespace resources {

std::span<const uint8_t> FindEmbeddedBitmap(uint16_t id) {
  return capture::FindInBitmapSection(capture::showBitmaps, id);
}

}  // namespace resources
