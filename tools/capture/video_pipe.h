// video_pipe.h -- captured frames encoded by ffmpeg into an MP4 video with the music.
// ffmpeg writes into a hidden staging folder beside the video, and its file is renamed
// to the video's name only when it is complete and the capture's other outputs are in
// place; on failure, stop or abort everything written goes.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/capture/options.h"
#include "tools/capture/png_file.h"
#include "tools/capture/staging.h"

namespace capture {

struct VideoFormat {
  int width = 0;
  int height = 0;
  FrameRate fps;
  int sampleRate = 0;  // of the mono samples given to Open
};

struct VideoEncoding {
  std::string preset;  // an x264 preset name
  std::string crf;     // x264's constant rate factor, as typed
  // A party's profile (target): empty or 0 for x264's own choice.
  std::string profile;
  std::string level;
  int maxKbits = 0;       // the level's cap on the video's bit rate
  int constantKbits = 0;  // a constant bit rate in place of the CRF
  int audioRate = 0;      // the sound's sample rate; 0: the music's
  int audioChannels = 1;
};

// Frames go to ffmpeg from a thread of their own, so the next frame is drawn while
// ffmpeg takes this one. The frames live in a small pool made at Open: nothing is
// allocated per frame. Only the program thread calls these functions.
class VideoPipe {
 public:
  VideoPipe() = default;
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;
  ~VideoPipe() { Abort(); }

  // Fills out with count mono samples of the music from sample first on.
  using SampleSource = std::function<void(int64_t first, float* out, int64_t count)>;

  // Starts ffmpeg writing into a staging folder beside the video. The video's sound is
  // soundSamples long: musicSamples of it from the source (the music of the captured
  // range, staged in a file in pieces), then silence made by ffmpeg. Fails on a stop.
  bool Open(const std::string& file, const VideoFormat& format, const VideoEncoding& encoding,
            int64_t musicSamples, int64_t soundSamples, const SampleSource& samples,
            std::string& error);
  // A free frame of the pool to fill, rows top-down, RGB; waits while every frame is
  // queued. Null, with the reason, when ffmpeg has failed or a stop was asked.
  RgbImage* NextFrame(std::string& error);
  // Queues the frame NextFrame gave last.
  void SendFrame();
  // Sends the queued frames and lets ffmpeg finish the video, still under its staging
  // name.
  bool Finish(std::string& error);
  // After Finish: gives the video its name, replacing what had it. The last step of a
  // capture: nothing can fail after it.
  bool Commit(std::string& error);
  // Ends ffmpeg with everything it started, and removes everything written.
  void Abort();

 private:
  void FeedEncoder();
  // Waits for ffmpeg to end; false when a stop was asked first.
  bool WaitForEncoder(int& status);
  void StopWriter();
  void RemoveTemporaries();

  std::string file_;
  StagingFolder staging_;  // our folder beside the video
  std::string partial_;
  std::string audio_;
  int pipe_ = -1;     // non-blocking: a writer never waits on it past an abort
  pid_t child_ = -1;  // ffmpeg, and the id of its process group
  std::atomic<bool> abandoned_{false};

  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RgbImage> pool_;
  std::deque<RgbImage*> free_;    // ready to be filled
  std::deque<RgbImage*> queued_;  // waiting for ffmpeg, oldest first
  RgbImage* filling_ = nullptr;   // given out by NextFrame
  bool writing_ = false;          // the writer holds the front of the queue
  std::string failure_;           // the first write that failed
  bool closing_ = false;          // no more frames: the writer ends once the queue is sent
};

// Whether the video may be written under this name: one CheckReplaceable allows
// (output_name.h), in an existing folder. False with the reason otherwise.
bool CheckVideoTarget(const std::string& file, std::string& error);

// The full path of a program found on the PATH; empty when there is none.
std::string FindOnPath(const std::string& program);

}  // namespace capture
