// staged_file.cpp -- the flash table's way into place, beside the frames' and the video's.
#include "tools/capture/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/capture/output_name.h"

namespace capture {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Renames without replacing whatever appeared at `to` since it was checked: it would be
// lost on a roll-back.
int RenameNoReplace(const std::string& from, const std::string& to) {
  int moved = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (moved != 0 && (errno == EINVAL || errno == ENOSYS))
    moved = std::rename(from.c_str(), to.c_str());
  return moved;
}

}  // namespace

bool StagedFile::Open(const std::string& path, const std::string& what, std::string& error) {
  Abort();
  const fs::path target(path);
  const std::string base = target.filename().string();
  struct stat info {};
  if (base.empty() || base == "." || base == ".." ||
      (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
    error = Quoted(path) + " is a folder, not a file name for " + what;
    return false;
  }
  if (!CheckReplaceable(path, what, error)) return false;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0) {
    error = "cannot write " + what + " " + Quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(folderInfo.st_mode)) {
    error = "cannot write " + what + " " + Quoted(path) + ": " + Quoted(folder.string()) +
            " is not a folder";
    return false;
  }
  RemoveStaleStaging(folder.string());
  // Made now, it proves the folder writable before the long run.
  if (!staging_.Make((folder / TableStagingName(::getpid())).string(), 0700)) {
    error = "cannot write " + what + " " + Quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  what_ = what;
  staged_ = (fs::path(staging_.path()) / "new").string();
  aside_ = (fs::path(staging_.path()) / "replaced").string();
  return true;
}

bool StagedFile::Write(const std::function<void(FILE*)>& write, std::string& error) {
  const auto failed = [&](int why) {
    error = "cannot write " + what_ + " " + Quoted(path_) + ": " + std::strerror(why);
    ::unlink(staged_.c_str());
    return false;
  };
  // A name of our own in a folder of our own: nothing else can be there, and nothing is
  // followed or waited on.
  const int fd =
      ::open(staged_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return failed(errno);
  FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) {
    const int why = errno;
    ::close(fd);
    return failed(why);
  }
  write(file);
  errno = 0;
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  int why = errno != 0 ? errno : EIO;
  // The file is whole on the disk before it takes the old one's name.
  const bool synced = flushed && ::fsync(fd) == 0;
  if (flushed && !synced) why = errno;
  const bool closed = std::fclose(file) == 0;
  if (flushed && synced && !closed) why = errno;
  if (!flushed || !synced || !closed) return failed(why);
  // The mode a new file gets here, as if written in place: the staging folder is private.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(staged_.c_str(), 0666 & ~mask);
  return true;
}

bool StagedFile::Commit(std::string& error) {
  // Checked again: the name may have been given to something else (a link, a pipe)
  // meanwhile; neither is ever opened, only renamed over when it is a plain file.
  if (!CheckReplaceable(path_, what_, error)) return false;
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0) {
    if (std::rename(path_.c_str(), aside_.c_str()) != 0) {
      error = "cannot replace " + Quoted(path_) + ": " + std::strerror(errno);
      return false;
    }
    replaced_ = true;
  }
  if (RenameNoReplace(staged_, path_) != 0) {
    error = "cannot name " + what_ + " " + Quoted(path_) + ": " + std::strerror(errno);
    if (replaced_ && std::rename(aside_.c_str(), path_.c_str()) == 0) replaced_ = false;
    return false;
  }
  movedIn_ = true;
  return true;
}

void StagedFile::Keep() {
  replaced_ = false;
  movedIn_ = false;
  staging_.Remove();
  path_.clear();
}

void StagedFile::Abort() {
  bool undone = true;
  if (movedIn_) {
    undone = replaced_ ? std::rename(aside_.c_str(), path_.c_str()) == 0
                       : ::unlink(path_.c_str()) == 0 || errno == ENOENT;
  } else if (replaced_) {
    undone = std::rename(aside_.c_str(), path_.c_str()) == 0;
  }
  if (!undone) {
    std::fprintf(stderr,
                 "kv2005-capture: could not put back %s: %s; the file replaced is kept as %s\n",
                 Quoted(path_).c_str(), std::strerror(errno), Quoted(aside_).c_str());
    staging_.Release();
  } else {
    staging_.Remove();
  }
  replaced_ = false;
  movedIn_ = false;
  path_.clear();
}

}  // namespace capture
