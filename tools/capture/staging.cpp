// staging.cpp -- staging names, and the clean-up after captures that were killed
// (SIGKILL, a power cut) before they could remove their own.
#include "tools/capture/staging.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

namespace capture {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPngStagingPrefix = ".kv2005-capture-";
constexpr std::string_view kPartialTag = ".partial-";
constexpr std::string_view kAudioTag = ".audio-";

// The pid at the end of a name, after the given prefix; -1 when the rest is not a
// plain positive decimal number.
long TrailingPid(std::string_view rest) {
  if (rest.empty() || rest.size() > 9 || rest.front() == '0') return -1;
  long pid = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return -1;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// The pid of a video staging name ".NAME.partial-PID" or ".NAME.audio-PID"; -1 when
// the name is not one.
long VideoStagingPid(std::string_view name) {
  if (!name.starts_with('.')) return -1;
  for (const std::string_view tag : {kPartialTag, kAudioTag}) {
    const size_t at = name.rfind(tag);
    // A video name of at least one character sits between the dot and the tag.
    if (at == std::string_view::npos || at < 2) continue;
    const long pid = TrailingPid(name.substr(at + tag.size()));
    if (pid > 0) return pid;
  }
  return -1;
}

}  // namespace

std::string PngStagingName(long pid) {
  return std::string(kPngStagingPrefix) + std::to_string(pid);
}

std::string VideoPartialName(const std::string& videoName, long pid) {
  return "." + videoName + std::string(kPartialTag) + std::to_string(pid);
}

std::string VideoAudioName(const std::string& videoName, long pid) {
  return "." + videoName + std::string(kAudioTag) + std::to_string(pid);
}

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int RemoveStaleStaging(const std::string& folder) {
  const long self = ::getpid();
  int removed = 0;
  std::error_code code;
  for (fs::directory_iterator entries(folder.empty() ? "." : folder, code), end;
       !code && entries != end; entries.increment(code)) {
    const std::string name = entries->path().filename().string();
    // symlink_status: a link by one of our names is not ours to follow or remove.
    const fs::file_status status = entries->symlink_status(code);
    if (code) break;
    long pid = -1;
    if (name.starts_with(kPngStagingPrefix) && fs::is_directory(status)) {
      pid = TrailingPid(std::string_view(name).substr(kPngStagingPrefix.size()));
    } else if (fs::is_regular_file(status)) {
      pid = VideoStagingPid(name);
    }
    if (pid <= 0 || pid == self || ProcessAlive(pid)) continue;
    std::error_code removeCode;
    if (fs::remove_all(entries->path(), removeCode) > 0 && !removeCode) ++removed;
  }
  return removed;
}

}  // namespace capture
