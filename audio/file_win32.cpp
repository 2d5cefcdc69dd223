// file_win32.cpp -- the audio library's music files on Windows: the UTF-8 path (as on
// every other system) is widened for CreateFileW, so any file name opens; only a
// regular, non-empty disk file reaches the decoder, read through stdio with 64-bit
// offsets.
#include <fcntl.h>
#include <io.h>

#include <climits>
#include <cstdio>
#include <string>

#include "audio/stream.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace audio::detail {
namespace {

// Empty when the bytes are not UTF-8.
std::wstring WidePath(const char* path) {
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (length <= 1) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

}  // namespace

void* OpenMusicFile(const char* path) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) {
    SetLastError(kNoSuchFile);
    return nullptr;
  }
  // A folder cannot be opened as a file at all; it is named for what it is.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    SetLastError("not a regular file");
    return nullptr;
  }
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    SetLastError(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                     ? kNoSuchFile
                     : "cannot read the file");
    return nullptr;
  }
  // Pipes and devices are refused: a read from them could wait for ever.
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    SetLastError("not a regular file");
    CloseHandle(handle);
    return nullptr;
  }
  if (size.QuadPart == 0) {
    SetLastError("empty file");
    CloseHandle(handle);
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    SetLastError("cannot read the file");
    CloseHandle(handle);
    return nullptr;
  }
  FILE* file = _fdopen(descriptor, "rb");
  if (file == nullptr) {
    SetLastError("cannot read the file");
    _close(descriptor);  // closes the handle with it
  }
  return file;
}

size_t ReadMusicFile(void* buffer, size_t size, size_t count, void* file) {
  return std::fread(buffer, size, count, static_cast<FILE*>(file));
}

int SeekMusicFile(void* file, ogg_int64_t offset, int whence) {
  return _fseeki64(static_cast<FILE*>(file), offset, whence);
}

int64_t MusicFileSize(void* file) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(static_cast<FILE*>(file))));
  LARGE_INTEGER size{};
  if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

int CloseMusicFile(void* file) { return std::fclose(static_cast<FILE*>(file)); }

long TellMusicFile(void* file) {
  const int64_t position = _ftelli64(static_cast<FILE*>(file));
  // The decoder's interface says long, 32 bits on Windows: a position it cannot hold
  // reads as an error rather than as a wrong place.
  if (position < 0 || position > LONG_MAX) return -1;
  return static_cast<long>(position);
}

}  // namespace audio::detail
