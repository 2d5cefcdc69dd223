// outputs.h -- where captured frames go: a folder of PNG files, or ffmpeg encoding an
// MP4 video with the music. Both write under temporary names and make the result
// visible only when it is complete; on failure or abort they remove what they wrote.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tools/capture/png_file.h"

namespace capture {

class PngFolder {
 public:
  PngFolder() = default;
  PngFolder(const PngFolder&) = delete;
  PngFolder& operator=(const PngFolder&) = delete;
  ~PngFolder() { Abort(); }

  // Makes the folder when missing and a private staging folder inside it.
  bool Open(const std::string& folder, std::string& error);
  bool Write(const std::string& name, const RgbImage& image, int compressionLevel,
             std::string& error);
  // Moves every file written into the folder, replacing files of the same name.
  bool Commit(std::string& error);
  // Removes the staging folder, and the folder itself when this capture made it.
  void Abort();

 private:
  std::string folder_;
  std::string staging_;
  std::vector<std::string> names_;
  bool madeFolder_ = false;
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

  // Starts ffmpeg writing to a temporary file beside the video; the samples are the
  // music of the captured range, already cut to it.
  bool Open(const std::string& file, const VideoFormat& format, const std::vector<float>& samples,
            std::string& error);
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
