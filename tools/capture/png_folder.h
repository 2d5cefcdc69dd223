// png_folder.h -- captured frames as a folder of PNG files. They are written under a
// hidden staging folder and moved into place only once every file is complete; on
// failure or abort the staging folder goes, and the folders this capture made.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/capture/png_file.h"

namespace capture {

// PNG files are compressed on a thread of their own while the next frame is drawn.
// Only the program thread calls these functions.
class PngFolder {
 public:
  PngFolder() = default;
  PngFolder(const PngFolder&) = delete;
  PngFolder& operator=(const PngFolder&) = delete;
  ~PngFolder() { Abort(); }

  // Makes the folder when missing (with the folders above it) and a private staging
  // folder inside it.
  bool Open(const std::string& folder, std::string& error);
  // Queues a copy of the image; false when an earlier write has failed or a stop was
  // asked while the queue was full, with the reason.
  bool Write(const std::string& name, const RgbImage& image, int compressionLevel,
             std::string& error);
  // Waits for the queued files, then moves every file into the folder, replacing
  // files of the same name; moves none when one of the names is taken by a folder or
  // anything else that is not a file.
  bool Commit(std::string& error);
  // Drops the queue, removes the staging folder, and the folders this capture made.
  void Abort();

 private:
  struct Job {
    std::string name;
    RgbImage image;
    int compressionLevel = 0;
  };
  void WriteQueuedFiles();
  // Stops the writer thread; with drain, after it has written every queued file.
  void StopWriter(bool drain);

  std::string folder_;
  std::string staging_;
  std::vector<std::string> madeFolders_;  // by this capture, outermost first

  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;           // waiting to be written
  std::vector<RgbImage> spare_;     // buffers of written jobs, reused
  std::vector<std::string> names_;  // written into the staging folder
  std::string failure_;             // the first write that failed
  bool stopping_ = false;
};

}  // namespace capture
