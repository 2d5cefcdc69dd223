// png_folder.cpp -- the PNG folder: a writer thread compresses queued frames into a
// hidden staging folder beside the result.
#include "tools/capture/png_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/capture/output_name.h"
#include "tools/capture/staging.h"
#include "tools/capture/stop.h"

namespace capture {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Makes the folder and any missing folders above it, one level at a time, and adds
// those this call made to `made`, outermost first. A folder another process makes at
// the same moment is there, which is all that is asked.
bool MakeFolders(const fs::path& folder, std::vector<std::string>& made, std::string& error) {
  fs::path path;
  for (const fs::path& part : folder) {
    path /= part;
    if (::mkdir(path.c_str(), 0755) == 0) {
      made.push_back(path.string());
      continue;
    }
    const int why = errno;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    error = why == EEXIST
                ? Quoted(path.string()) + " is not a folder"
                : "cannot make the folder " + Quoted(path.string()) + ": " + std::strerror(why);
    return false;
  }
  return true;
}

}  // namespace

bool PngFolder::Open(const std::string& folder, std::string& error) {
  Abort();
  if (!MakeFolders(folder, madeFolders_, error)) {
    Abort();
    return false;
  }
  folder_ = folder;
  RemoveStaleStaging(folder);
  const std::string staging = (fs::path(folder) / PngStagingName(::getpid())).string();
  if (!staging_.Make(staging, 0755)) {
    error = "cannot write into the folder " + Quoted(folder) + ": " + std::strerror(errno);
    Abort();
    return false;
  }
  return true;
}

bool PngFolder::CheckTaken(const std::function<bool(const std::string&)>& ours,
                           std::string& error) const {
  std::error_code code;
  for (fs::directory_iterator entries(folder_, code), end; !code && entries != end;
       entries.increment(code)) {
    if (StopRequested()) {
      error = "stopped";
      return false;
    }
    const std::string name = entries->path().filename().string();
    if (ours(name) && !CheckReplaceable(entries->path().string(), "a frame", error)) return false;
  }
  if (code) {
    error = "cannot read the folder " + Quoted(folder_) + ": " + code.message();
    return false;
  }
  return true;
}

bool PngFolder::CheckNames(const std::vector<std::string>& names, std::string& error) const {
  for (const std::string& name : names) {
    if (StopRequested()) {
      error = "stopped";
      return false;
    }
    if (!CheckReplaceable((fs::path(folder_) / name).string(), "a frame", error)) return false;
  }
  return true;
}

bool PngFolder::Write(const std::string& name, const RgbImage& image, int compressionLevel,
                      std::string& error) {
  // Two frames in the queue keep the writer busy without holding much memory.
  constexpr size_t kQueueLength = 2;
  std::unique_lock lock(mutex_);
  if (!writer_.joinable() && failure_.empty()) {
    stopping_ = false;
    writer_ = std::thread(&PngFolder::WriteQueuedFiles, this);
  }
  while (queue_.size() >= kQueueLength && failure_.empty() && !StopRequested()) {
    changed_.wait_for(lock, std::chrono::milliseconds(kStopPollMilliseconds));
  }
  if (!failure_.empty()) {
    error = failure_;
    return false;
  }
  if (queue_.size() >= kQueueLength) {
    error = "stopped";
    return false;
  }
  Job job{name, {}, compressionLevel};
  if (!spare_.empty()) {
    job.image = std::move(spare_.back());
    spare_.pop_back();
  }
  job.image.width = image.width;
  job.image.height = image.height;
  job.image.pixels.assign(image.pixels.begin(), image.pixels.end());
  queue_.push_back(std::move(job));
  changed_.notify_all();
  return true;
}

void PngFolder::WriteQueuedFiles() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty() || !failure_.empty()) break;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    const std::string path = (fs::path(staging_.path()) / job.name).string();
    std::string why;
    const bool written = WritePng(path, job.image, job.compressionLevel, why);
    lock.lock();
    if (written) {
      names_.push_back(job.name);
    } else {
      failure_ = "cannot write " + Quoted((fs::path(folder_) / job.name).string()) + ": " + why;
    }
    spare_.push_back(std::move(job.image));
    changed_.notify_all();
  }
}

void PngFolder::StopWriter(bool drain) {
  {
    std::lock_guard lock(mutex_);
    if (!drain) queue_.clear();
    stopping_ = true;
    changed_.notify_all();
  }
  if (writer_.joinable()) writer_.join();
  std::lock_guard lock(mutex_);
  queue_.clear();
  stopping_ = false;
}

bool PngFolder::Commit(std::string& error) {
  StopWriter(true);
  if (!failure_.empty()) {
    error = failure_;
    Abort();
    return false;
  }
  // Checked again: a name may have been given to something else while the frames were
  // drawn. Every name is checked before the first file moves.
  if (!CheckNames(names_, error)) {
    Abort();
    return false;
  }
  // The replaced files wait here, beside the frames, on the same file system.
  const fs::path aside = fs::path(staging_.path()) / "replaced";
  bool asideMade = false;
  moves_.clear();
  for (const std::string& name : names_) {
    const std::string from = (fs::path(staging_.path()) / name).string();
    const std::string to = (fs::path(folder_) / name).string();
    moves_.push_back(Move{name});
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
      if (!asideMade && ::mkdir(aside.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot write into " + Quoted(staging_.path()) + ": " + std::strerror(errno);
        Abort();
        return false;
      }
      asideMade = true;
      // In a shared folder with the sticky bit another user's file cannot be moved:
      // this is where that shows, before anything of theirs or ours is lost.
      if (std::rename(to.c_str(), (aside / name).c_str()) != 0) {
        error = "cannot replace " + Quoted(to) + ": " + std::strerror(errno);
        Abort();
        return false;
      }
      moves_.back().replaced = true;
    }
    // Never over a file that appeared since: it would be lost on a roll-back.
    int moved = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
      moved = std::rename(from.c_str(), to.c_str());
    }
    if (moved != 0) {
      error = "cannot move a frame to " + Quoted(to) + ": " + std::strerror(errno);
      Abort();
      return false;
    }
    moves_.back().movedIn = true;
  }
  names_.clear();
  return true;
}

void PngFolder::Keep() {
  moves_.clear();
  staging_.Remove();
  madeFolders_.clear();
}

bool PngFolder::UndoMoves(std::string& problem) {
  bool undone = true;
  for (auto move = moves_.rbegin(); move != moves_.rend(); ++move) {
    const std::string to = (fs::path(folder_) / move->name).string();
    const std::string aside = (fs::path(staging_.path()) / "replaced" / move->name).string();
    bool ok = true;
    if (move->replaced) {
      ok = std::rename(aside.c_str(), to.c_str()) == 0;
    } else if (move->movedIn) {
      ok = ::unlink(to.c_str()) == 0 || errno == ENOENT;
    }
    if (!ok && problem.empty()) problem = Quoted(to) + ": " + std::strerror(errno);
    undone = undone && ok;
  }
  moves_.clear();
  return undone;
}

void PngFolder::Abort() {
  StopWriter(false);
  std::string problem;
  if (!UndoMoves(problem)) {
    // What could not be put back is still aside: the staging folder stays, with it.
    std::fprintf(stderr,
                 "kv2005-capture: could not put back %s; the files replaced are kept in %s\n",
                 problem.c_str(), Quoted(staging_.path() + "/replaced").c_str());
    staging_.Release();
  } else {
    staging_.Remove();
  }
  std::error_code code;
  // Only empty folders go, innermost first: files that were there before stay.
  for (auto made = madeFolders_.rbegin(); made != madeFolders_.rend(); ++made) {
    if (!fs::remove(*made, code)) break;
  }
  names_.clear();
  failure_.clear();
  madeFolders_.clear();
}

}  // namespace capture
