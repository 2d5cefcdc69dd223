// png_folder.h -- captured frames as a folder of PNG files. They are written under a
// hidden staging folder and moved into place only once every file is complete; the files
// they replace are kept aside until the capture's every output is in place, so a run
// that fails at any point leaves the folder as it was.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/capture/png_file.h"
#include "tools/capture/staging.h"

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
  // Whether every name the capture will write may take a frame (see output_name.h):
  // only the names already taken in the folder are looked at, those `ours` says a frame
  // of this run has, so a range of millions of frames costs no more than the folder
  // holds. False with the reason for the first that may not, or "stopped" on a stop.
  bool CheckTaken(const std::function<bool(const std::string&)>& ours, std::string& error) const;
  // Whether every one of these names may take a frame; false with the reason for the
  // first that may not, or "stopped" on a stop.
  bool CheckNames(const std::vector<std::string>& names, std::string& error) const;
  // Queues a copy of the image; false when an earlier write has failed or a stop was
  // asked while the queue was full, with the reason.
  bool Write(const std::string& name, const RgbImage& image, int compressionLevel,
             std::string& error);
  // Waits for the queued files, checks every name again, then moves every file into the
  // folder, keeping aside the files they replace. A move that fails puts back those made
  // before it, and the folder is as it was. A stop does not interrupt the moves.
  bool Commit(std::string& error);
  // After a Commit: lets the replaced files go; the frames stay.
  void Keep();
  // Drops the queue; after a Commit, takes the frames back out and puts back the files
  // they replaced. Removes the staging folder, and the folders this capture made.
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
  // Takes back the moves of a Commit, last first; false when one could not be.
  bool UndoMoves(std::string& problem);

  struct Move {
    std::string name;
    bool replaced = false;  // the file there before is aside, in the staging folder
    bool movedIn = false;
  };

  std::string folder_;
  StagingFolder staging_;
  std::vector<std::string> madeFolders_;  // by this capture, outermost first
  std::vector<Move> moves_;               // of the last Commit, in order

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
