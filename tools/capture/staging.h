// staging.h -- the hidden folders outputs are written in until they are complete, and
// the clean-up of those a killed capture left behind.
#pragma once

#include <sys/types.h>

#include <string>

namespace capture {

// ".kv2005-capture-PID", the PNG folder's staging folder inside it.
std::string PngStagingName(long pid);
// ".kv2005-capture-PID-video", the video's staging folder beside it.
std::string VideoStagingName(long pid);
// ".kv2005-capture-PID-flash", the flash table's staging folder beside it.
std::string TableStagingName(long pid);

// A staging folder in use. Its capture holds a lock on a file inside it for as long as
// it runs; the kernel drops the lock when the process ends, however it ends. Every
// capture writing into the folder sees the lock, whatever PID namespace or container it
// runs in, where a process id would be another namespace's number.
class StagingFolder {
 public:
  StagingFolder() = default;
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder() { Release(); }

  // Makes the folder with its lock held; false with errno set.
  bool Make(const std::string& path, mode_t mode);
  // Removes the folder and everything in it, then lets the lock go.
  void Remove();
  // Lets the lock go and forgets the folder, which stays.
  void Release();

  const std::string& path() const { return path_; }
  bool made() const { return !path_.empty(); }

 private:
  std::string path_;
  int lock_ = -1;
};

// Removes from this folder (not below it) the staging folders of captures that have
// ended: only folders of the three names above whose lock file is there and held by no
// one. Names that are not ours, whatever they look like, and folders without a lock file
// (one being made this very moment) are left alone. Returns how many were removed.
int RemoveStaleStaging(const std::string& folder);

}  // namespace capture
