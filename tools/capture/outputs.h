// outputs.h -- where captured frames go: a folder of PNG files, or ffmpeg encoding an
// MP4 video with the music. Both write under temporary names and make the result
// visible only when it is complete; on failure or abort they remove what they wrote.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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

  // Makes the folder when missing and a private staging folder inside it.
  bool Open(const std::string& folder, std::string& error);
  // Queues the image; false when an earlier write has failed, with its reason.
  bool Write(const std::string& name, const RgbImage& image, int compressionLevel,
             std::string& error);
  // Waits for the queued files, then moves every file into the folder, replacing
  // files of the same name.
  bool Commit(std::string& error);
  // Drops the queue, removes the staging folder, and the folder itself when this
  // capture made it.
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
  bool madeFolder_ = false;

  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;           // waiting to be written
  std::vector<RgbImage> spare_;     // buffers of written jobs, reused
  std::vector<std::string> names_;  // written into the staging folder
  std::string failure_;             // the first write that failed
  bool stopping_ = false;
};

struct VideoFormat {
  int width = 0;
  int height = 0;
  int fps = 0;
  int sampleRate = 0;  // of the mono samples given to Open
};

class VideoPipe {
 public:
  VideoPipe() = default;
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;
  ~VideoPipe() { Abort(); }

  // Fills out with count mono samples of the music from sample first on.
  using SampleSource = std::function<void(int64_t first, float* out, int64_t count)>;

  // Starts ffmpeg writing to a temporary file beside the video, with sampleCount
  // samples of music from the source (the music of the captured range).
  bool Open(const std::string& file, const VideoFormat& format, int64_t sampleCount,
            const SampleSource& samples, std::string& error);
  // One frame, rows top-down, RGB.
  bool WriteFrame(const RgbImage& image, std::string& error);
  // Lets ffmpeg finish and gives the video its name.
  bool Finish(std::string& error);
  // Stops ffmpeg and removes everything written.
  void Abort();

 private:
  void RemoveTemporaries();

  std::string file_;
  std::string partial_;
  std::string audio_;
  int pipe_ = -1;
  pid_t child_ = -1;
};

// The full path of a program found on the PATH; empty when there is none.
std::string FindOnPath(const std::string& program);

}  // namespace capture
