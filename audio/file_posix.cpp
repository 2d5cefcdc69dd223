// file_posix.cpp -- the audio library's music files on POSIX systems: opened safely
// (a regular, non-empty file; a FIFO or device never blocks the open) and read through
// stdio with 64-bit offsets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "audio/stream.h"

namespace audio::detail {

void* OpenMusicFile(const char* path) {
  // Opening without blocking first keeps a FIFO (or any other special file) from
  // hanging the call before it can be refused.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A plain file where a folder of the path should be leaves the file as missing as
    // no folder at all; a loop of symbolic links is there, but leads nowhere.
    if (errno == ENOENT || errno == ENOTDIR) {
      SetLastError(kNoSuchFile);
    } else if (errno == ELOOP) {
      SetLastError("a loop of symbolic links");
    } else {
      SetLastError("cannot read the file");
    }
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    SetLastError("not a regular file");
    ::close(fd);
    return nullptr;
  }
  if (info.st_size == 0) {
    SetLastError("empty file");
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    SetLastError("cannot read the file");
    ::close(fd);
    return nullptr;
  }
  FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    SetLastError("cannot read the file");
    ::close(fd);
  }
  return file;
}

size_t ReadMusicFile(void* buffer, size_t size, size_t count, void* file) {
  return std::fread(buffer, size, count, static_cast<FILE*>(file));
}

int SeekMusicFile(void* file, ogg_int64_t offset, int whence) {
  // An offset the system's off_t cannot hold is refused, never cut short.
  if (offset != static_cast<ogg_int64_t>(static_cast<off_t>(offset))) return -1;
  return ::fseeko(static_cast<FILE*>(file), static_cast<off_t>(offset), whence);
}

int64_t MusicFileSize(void* file) {
  struct stat info {};
  if (::fstat(::fileno(static_cast<FILE*>(file)), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

int CloseMusicFile(void* file) { return std::fclose(static_cast<FILE*>(file)); }

long TellMusicFile(void* file) {
  const off_t position = ::ftello(static_cast<FILE*>(file));
  // The decoder's interface says long; where long is narrower than the file, a
  // position it cannot hold reads as an error rather than as a wrong place.
  if (position < 0 || position > static_cast<off_t>(LONG_MAX)) return -1;
  return static_cast<long>(position);
}

}  // namespace audio::detail
