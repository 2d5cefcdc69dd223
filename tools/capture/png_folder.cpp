// png_folder.cpp -- the PNG folder: a writer thread compresses queued frames into a
// hidden staging folder beside the result.
#include "tools/capture/png_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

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
  if (::mkdir(staging.c_str(), 0755) != 0) {
    error = "cannot write into the folder " + Quoted(folder) + ": " + std::strerror(errno);
    Abort();
    return false;
  }
  staging_ = staging;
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
    const std::string path = (fs::path(staging_) / job.name).string();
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
  // All or nothing: every name is checked before the first file moves, and a move that
  // still fails takes back those made before it.
  for (const std::string& name : names_) {
    const std::string to = (fs::path(folder_) / name).string();
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      error = "cannot write " + Quoted(to) + ": something that is not a file has that name";
      Abort();
      return false;
    }
  }
  for (size_t moved = 0; moved < names_.size(); ++moved) {
    const std::string from = (fs::path(staging_) / names_[moved]).string();
    const std::string to = (fs::path(folder_) / names_[moved]).string();
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      error = "cannot move the frames into " + Quoted(folder_) + ": " + std::strerror(errno);
      for (size_t i = 0; i < moved; ++i) ::unlink((fs::path(folder_) / names_[i]).c_str());
      Abort();
      return false;
    }
  }
  std::error_code code;
  fs::remove(staging_, code);
  staging_.clear();
  names_.clear();
  madeFolders_.clear();
  return true;
}

void PngFolder::Abort() {
  StopWriter(false);
  std::error_code code;
  if (!staging_.empty()) fs::remove_all(staging_, code);
  // Only empty folders go, innermost first: files that were there before stay.
  for (auto made = madeFolders_.rbegin(); made != madeFolders_.rend(); ++made) {
    if (!fs::remove(*made, code)) break;
  }
  staging_.clear();
  names_.clear();
  failure_.clear();
  madeFolders_.clear();
}

}  // namespace capture
