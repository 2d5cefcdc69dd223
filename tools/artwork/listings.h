// listings.h -- the files that tell the build which pictures were painted: the assembly that
// embeds them in an ELF or PE executable, the Windows resource script, and a plain listing.
// All three are written from the picture table, so a picture added there cannot be left out.
#pragma once

#include <span>
#include <string>

#include "pictures.h"
#include "resources/bitmap_section.h"

// Names of the listings in the output folder, beside the BMPs.
inline constexpr const char* assemblyListingName = "embedded_bitmaps.S";
inline constexpr const char* resourceScriptName = "bitmaps.rc";
inline constexpr const char* plainListingName = "bitmaps.txt";

// The file each picture is stored in, relative to the output folder.
std::string BitmapFileName(const PictureEntry& picture);

// A preprocessed assembly file: one .incbin blob per picture, read from `folder` (an absolute
// path with forward slashes), and the table `kvEmbeddedBitmaps` of (id, begin, end) rows that
// ends with a zero row. On ELF the pictures lie in the section that resources/bitmap_section.h
// describes, with its directory. The non-executable-stack note is emitted only for ELF.
std::string AssemblyListing(std::span<const PictureEntry> pictures, const std::string& folder);

// A resource script with one `<id> BITMAP "<file>"` line per picture, files named with
// `folder` as for the assembly.
std::string ResourceScript(std::span<const PictureEntry> pictures, const std::string& folder);

// One "id width height bitsPerPixel file" line per picture, after a comment line.
std::string PlainListing(std::span<const PictureEntry> pictures);

// False when the folder's name cannot stand inside the listings' quoted strings.
bool FitsInListings(const std::string& folder);
