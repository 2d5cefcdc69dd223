// staging.cpp -- staging names and locks, and the clean-up after captures that were
// killed (SIGKILL, a power cut) before they could remove their own.
#include "tools/capture/staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace capture {

namespace fs = std::filesystem;

namespace {

// Every staging name starts with this; no other program's files do.
constexpr std::string_view kStagingPrefix = ".kv2005-capture-";
constexpr std::string_view kVideoSuffix = "-video";
constexpr std::string_view kTableSuffix = "-flash";
// The file inside a staging folder its capture holds locked.
constexpr const char* kLockName = ".lock";
// Linux's highest possible pid on 64-bit systems, when the running limit is unknown.
constexpr long kPidMaxLimit = 4194304;
// A clean-up that takes the lock of a folder being made removes it; the maker then
// makes it again, a few times at most.
constexpr int kMakeAttempts = 4;

// The highest process id the system gives now.
long PidMax() {
  long pidMax = 0;
  std::ifstream file("/proc/sys/kernel/pid_max");
  if (file >> pidMax && pidMax > 0) return pidMax;
  return kPidMaxLimit;
}

// The pid in a staging name's rest (after the prefix, before any suffix); -1 when the
// rest is not a plain positive decimal number.
long PidIn(std::string_view rest) {
  if (rest.empty() || rest.size() > 9 || rest.front() == '0') return -1;
  long pid = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return -1;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// The pid of one of our staging folder names; -1 when the name is not one.
long StagingPid(std::string_view name) {
  if (!name.starts_with(kStagingPrefix)) return -1;
  name.remove_prefix(kStagingPrefix.size());
  if (name.ends_with(kVideoSuffix)) {
    name.remove_suffix(kVideoSuffix.size());
  } else if (name.ends_with(kTableSuffix)) {
    name.remove_suffix(kTableSuffix.size());
  }
  return PidIn(name);
}

bool Lock(int fd, int how) {
  while (::flock(fd, how) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Whether the descriptor's file still has a name: a clean-up may have removed it.
bool StillLinked(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && info.st_nlink > 0;
}

}  // namespace

std::string PngStagingName(long pid) { return std::string(kStagingPrefix) + std::to_string(pid); }

std::string VideoStagingName(long pid) {
  return std::string(kStagingPrefix) + std::to_string(pid) + std::string(kVideoSuffix);
}

std::string TableStagingName(long pid) {
  return std::string(kStagingPrefix) + std::to_string(pid) + std::string(kTableSuffix);
}

bool StagingFolder::Make(const std::string& path, mode_t mode) {
  Remove();
  for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
    if (::mkdir(path.c_str(), mode) != 0) return false;
    const std::string lockPath = (fs::path(path) / kLockName).string();
    const int fd =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      const int why = errno;
      ::rmdir(path.c_str());
      if (why == ENOENT) continue;  // removed between the two calls
      errno = why;
      return false;
    }
    // Blocking: a clean-up holds it only while it removes the folder.
    if (!Lock(fd, LOCK_EX)) {
      const int why = errno;
      ::close(fd);
      std::error_code code;
      fs::remove_all(path, code);
      errno = why;
      return false;
    }
    if (StillLinked(fd)) {
      path_ = path;
      lock_ = fd;
      return true;
    }
    ::close(fd);
  }
  errno = EAGAIN;
  return false;
}

void StagingFolder::Remove() {
  if (!path_.empty()) {
    std::error_code code;
    fs::remove_all(path_, code);
  }
  Release();
}

void StagingFolder::Release() {
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
  path_.clear();
}

int RemoveStaleStaging(const std::string& folder) {
  const long pidMax = PidMax();
  int removed = 0;
  std::error_code code;
  for (fs::directory_iterator entries(folder.empty() ? "." : folder, code), end;
       !code && entries != end; entries.increment(code)) {
    // symlink_status: a link by one of our names is not ours to follow or remove.
    const fs::file_status status = entries->symlink_status(code);
    if (code) break;
    if (!fs::is_directory(status)) continue;
    // A number no process could have had is not one of ours either.
    const long pid = StagingPid(entries->path().filename().string());
    if (pid <= 0 || pid >= pidMax) continue;
    const std::string lockPath = (entries->path() / kLockName).string();
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    // Held by its capture, or a lock name that is not a plain file: not stale.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && Lock(fd, LOCK_EX | LOCK_NB) &&
        StillLinked(fd)) {
      std::error_code removeCode;
      if (fs::remove_all(entries->path(), removeCode) > 0 && !removeCode) ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace capture
