// staging.cpp -- staging names, and the clean-up after captures that were killed
// (SIGKILL, a power cut) before they could remove their own.
#include "tools/capture/staging.h"

#include <signal.h>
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
// Linux's highest possible pid on 64-bit systems, when the running limit is unknown.
constexpr long kPidMaxLimit = 4194304;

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
  if (name.ends_with(kVideoSuffix)) name.remove_suffix(kVideoSuffix.size());
  return PidIn(name);
}

}  // namespace

std::string PngStagingName(long pid) { return std::string(kStagingPrefix) + std::to_string(pid); }

std::string VideoStagingName(long pid) {
  return std::string(kStagingPrefix) + std::to_string(pid) + std::string(kVideoSuffix);
}

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int RemoveStaleStaging(const std::string& folder) {
  const long self = ::getpid();
  const long pidMax = PidMax();
  int removed = 0;
  std::error_code code;
  for (fs::directory_iterator entries(folder.empty() ? "." : folder, code), end;
       !code && entries != end; entries.increment(code)) {
    // symlink_status: a link by one of our names is not ours to follow or remove.
    const fs::file_status status = entries->symlink_status(code);
    if (code) break;
    if (!fs::is_directory(status)) continue;
    const long pid = StagingPid(entries->path().filename().string());
    // A number no process could have had is not one of ours either.
    if (pid <= 0 || pid >= pidMax || pid == self || ProcessAlive(pid)) continue;
    std::error_code removeCode;
    if (fs::remove_all(entries->path(), removeCode) > 0 && !removeCode) ++removed;
  }
  return removed;
}

}  // namespace capture
