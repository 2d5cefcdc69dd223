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

}  // namespace

bool PngFolder::Open(const std::string& folder, std::string& error) {
  Abort();
  std::error_code code;
  if (!fs::exists(folder, code)) {
    if (!fs::create_directories(folder, code) || code) {
      error = "cannot make the folder " + Quoted(folder) + ": " + code.message();
      return false;
    }
    madeFolder_ = true;
  } else if (!fs::is_directory(folder, code)) {
    error = Quoted(folder) + " is not a folder";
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
  for (const std::string& name : names_) {
    const std::string from = (fs::path(staging_) / name).string();
    const std::string to = (fs::path(folder_) / name).string();
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      error = "cannot move the frames into " + Quoted(folder_) + ": " + std::strerror(errno);
      Abort();
      return false;
    }
  }
  std::error_code code;
  fs::remove(staging_, code);
  staging_.clear();
  names_.clear();
  madeFolder_ = false;
  return true;
}

void PngFolder::Abort() {
  StopWriter(false);
  std::error_code code;
  if (!staging_.empty()) fs::remove_all(staging_, code);
  // Only an empty folder goes: files that were there before stay.
  if (madeFolder_) fs::remove(folder_, code);
  staging_.clear();
  names_.clear();
  failure_.clear();
  madeFolder_ = false;
}

}  // namespace capture
