// video_pipe.h -- captured frames encoded by ffmpeg into an MP4 video with the music.
// ffmpeg writes to a hidden temporary file beside the video, renamed only when it is
// complete; on failure or abort everything written goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tools/capture/png_file.h"

namespace capture {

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
