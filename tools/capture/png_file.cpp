// png_file.cpp -- RGB PNG files through libpng. libpng reports errors by longjmp, so
// each function keeps its C++ objects outside the region it can jump across. Its
// messages come to us rather than to standard error: the capture says what failed in
// one line of its own.
#include "tools/capture/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace capture {

namespace {

// What libpng said when it gave up, for the caller's message.
struct PngMessage {
  char text[160] = {};
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* kept = static_cast<PngMessage*>(png_get_error_ptr(png));
  if (kept != nullptr) std::snprintf(kept->text, sizeof kept->text, "%s", message);
  png_longjmp(png, 1);
}

// Warnings (an odd chunk in a file read) change nothing we rely on.
void OnPngWarning(png_structp, png_const_charp) {}

// Writes through the already-open file; false on any libpng error, with its words.
bool WriteRows(FILE* file, const RgbImage& image, int compressionLevel, PngMessage& message) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, compressionLevel);
  // The sub filter alone is nearly as small as adaptive filtering on these frames
  // and much faster at the low levels used for sequences.
  png_set_filter(png, 0, compressionLevel <= 3 ? PNG_FILTER_SUB : PNG_ALL_FILTERS);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(image.width) * 3;
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, image.pixels.data() + stride * static_cast<size_t>(y));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool ReadRows(FILE* file, RgbImage& image) {
  PngMessage message;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 3) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(static_cast<size_t>(width) * height * 3);
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(png, image.pixels.data() + static_cast<size_t>(y) * width * 3, nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const RgbImage& image, int compressionLevel,
              std::string& error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  errno = 0;
  // A failing fwrite inside libpng (a full disk) leaves its errno behind.
  PngMessage message;
  const bool written = WriteRows(file, image, compressionLevel, message) && std::fflush(file) == 0;
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    if (writeError != 0) {
      error = std::strerror(writeError);
    } else if (!closed) {
      error = std::strerror(errno);
    } else {
      error = std::string("the PNG encoder failed: ") +
              (message.text[0] != 0 ? message.text : "no reason given");
    }
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, RgbImage& image) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  const bool read = ReadRows(file, image);
  std::fclose(file);
  return read;
}

}  // namespace capture
