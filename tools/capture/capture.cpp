// capture.cpp -- the capture's frame loop. Every frame goes through the live show's
// own code (RenderTimeline and the scenes); only the clocks differ: the performance
// counter reads frame numbers, and the music position is set rather than heard.
#include "tools/capture/capture.h"

#include <signal.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "app/program.h"
#include "audio/audio_library.h"
#include "audio/music.h"
#include "render/gl.h"
#include "show/scenes.h"
#include "show/timeline.h"
#include "timing/frame_timer.h"
#include "tools/capture/outputs.h"
#include "tools/capture/progress.h"

namespace capture {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal) { stopSignal = signal; }

// Frame sequences favour speed; stills are few and often kept.
constexpr int kSequenceCompression = 1;
constexpr int kStillCompression = 9;

// Frame numbers are compared with a little slack so that a time typed in decimals
// (2.3 s at 10 fps) lands on its frame despite binary rounding.
constexpr double kFrameSlack = 1e-6;

int Fail(const std::string& message) {
  std::fprintf(stderr, "kv2005-capture: %s\n", message.c_str());
  return kExitFailed;
}

// What to draw: frames [first, end) of a range, or single frames, and the last
// frame the loop must reach.
struct Plan {
  long long first = 0;
  long long end = 0;
  std::map<long long, std::vector<std::string>> stills;  // frame, file names
  long long last = -1;
  long long firstSaved = 0;
};

Plan MakePlan(const Options& options, double trackSeconds) {
  Plan plan;
  if (!options.stills.empty()) {
    for (const double seconds : options.stills) {
      const long long frame = NearestFrame(seconds, options.fps);
      plan.stills[frame].push_back(StillFileName(seconds));
      if (std::abs(static_cast<double>(frame) / options.fps - seconds) > kFrameSlack) {
        std::fprintf(stderr,
                     "kv2005-capture: the still at %.3f s is frame %lld (%.4f s) at %d fps\n",
                     seconds, frame, static_cast<double>(frame) / options.fps, options.fps);
      }
    }
    plan.firstSaved = plan.stills.begin()->first;
    plan.last = plan.stills.rbegin()->first;
    return plan;
  }
  const double to = options.to.value_or(trackSeconds + kTailSeconds);
  plan.first = FirstFrameAtOrAfter(options.from, options.fps);
  plan.end = FirstFrameAtOrAfter(to, options.fps);
  plan.firstSaved = plan.first;
  plan.last = plan.end - 1;
  return plan;
}

// GL gives rows bottom-up, RGBA; files and ffmpeg take them top-down, RGB.
void ReadFrame(RgbImage& image) {
  const std::vector<uint8_t> rgba = offscreen::ReadPixels();
  const size_t width = static_cast<size_t>(image.width);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* from = rgba.data() + static_cast<size_t>(image.height - 1 - y) * width * 4;
    uint8_t* to = image.pixels.data() + static_cast<size_t>(y) * width * 3;
    for (size_t x = 0; x < width; ++x) {
      to[3 * x] = from[4 * x];
      to[3 * x + 1] = from[4 * x + 1];
      to[3 * x + 2] = from[4 * x + 2];
    }
  }
}

// Frames drawn only to carry the show's state forward (the matrices, the intro's aim
// point and text slide) are drawn in full but write a single pixel: that state does
// not depend on pixels, and every scene clears the whole frame before drawing, so the
// next saved frame comes out the same. No scene touches the scissor test.
void SetWarmingUp(bool warmingUp) {
  static bool scissored = false;
  if (warmingUp == scissored) return;
  if (warmingUp) {
    glScissor(0, 0, 1, 1);
    glEnable(GL_SCISSOR_TEST);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  scissored = warmingUp;
}

// The live show's start-up on the offscreen context: the clock first, then the
// loaders, then the music. False, with the reason, when the show would stop here.
bool StartShowOffscreen(const Options& options, std::string& error) {
  if (!offscreen::Open(options.width, options.height)) {
    error = "cannot make an offscreen OpenGL context of " + std::to_string(options.width) + "x" +
            std::to_string(options.height);
    return false;
  }
  // The timer caches the counter's frequency at its first reading: frame numbers
  // must be the counter from the start.
  headless::Reset();
  headless::SetClock(options.fps, 0);
  CreateFrameTimer();
  LoadScenes();
  if (!headless::ShownBoxes().empty()) {
    const headless::ShownBox& box = headless::ShownBoxes().front();
    error = "the show stops at start-up: " + box.caption + ": " + box.text;
    return false;
  }
  musicStream = audio::OpenDecodeStream(options.musicFile.c_str());
  if (musicStream == 0) {
    error = "cannot read the music file '" + options.musicFile + "': " + audio::LastError();
    return false;
  }
  return true;
}

void StopShowOffscreen() {
  ReleaseShow();
  audio::FreeAudio();
  musicStream = 0;
  offscreen::Close();
}

}  // namespace

long long StartUpFrames(int fps) {
  const long long frames = std::llround(kStartUpSeconds * fps);
  return frames > 0 ? frames : 1;
}

long long FirstFrameAtOrAfter(double seconds, int fps) {
  return static_cast<long long>(std::ceil(seconds * fps - kFrameSlack));
}

long long NearestFrame(double seconds, int fps) { return std::llround(seconds * fps); }

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

int RunCapture(const Options& options) {
  // A second handle on the music, apart from the show's, gives the track's length
  // and the samples to mux without moving the show's stream.
  const uint32_t track = audio::OpenDecodeStream(options.musicFile.c_str());
  if (track == 0) {
    return Fail("cannot read the music file '" + options.musicFile + "': " + audio::LastError());
  }
  const double trackSeconds = audio::StreamLengthSeconds(track);
  const int sampleRate = audio::StreamSampleRate(track);
  const Plan plan = MakePlan(options, trackSeconds);
  if (plan.last < plan.firstSaved) {
    audio::FreeAudio();
    return Fail("the range holds no frame at " + std::to_string(options.fps) + " fps");
  }

  std::string error;
  PngFolder png;
  VideoPipe video;
  if (!options.pngFolder.empty() && !png.Open(options.pngFolder, error)) {
    audio::FreeAudio();
    return Fail(error);
  }
  if (!options.videoFile.empty()) {
    const long long firstSample =
        std::llround(static_cast<double>(plan.first) / options.fps * sampleRate);
    const long long endSample =
        std::llround(static_cast<double>(plan.end) / options.fps * sampleRate);
    const auto samples = [track, firstSample](int64_t first, float* out, int64_t count) {
      audio::ReadDecodedSamples(track, firstSample + first, out, count);
    };
    const VideoFormat format{options.width, options.height, options.fps, sampleRate};
    if (!video.Open(options.videoFile, format, endSample - firstSample, samples, error)) {
      audio::FreeAudio();
      return Fail(error);
    }
  }
  audio::FreeStream(track);

  if (!StartShowOffscreen(options, error)) {
    StopShowOffscreen();
    return Fail(error);
  }

  RgbImage image{options.width, options.height,
                 std::vector<uint8_t>(static_cast<size_t>(options.width) * options.height * 3)};
  const long long startUp = StartUpFrames(options.fps);
  Progress progress(plan.last + 1);
  const auto started = std::chrono::steady_clock::now();
  bool written = true;
  for (long long frame = 0; frame <= plan.last && written; ++frame) {
    if (stopSignal != 0) break;
    // Frame n is drawn at music time n / fps, the start-up time after the clock began.
    headless::SetClock(options.fps, startUp + frame);
    audio::SetStreamSeconds(musicStream, static_cast<double>(frame) / options.fps);
    const bool inRange = frame >= plan.first && frame < plan.end;
    const auto still = plan.stills.find(frame);
    const bool saved = inRange || still != plan.stills.end();
    SetWarmingUp(!saved);
    animSeconds = static_cast<float>(UpdateAnimationTime());
    RenderTimeline();

    if (saved) {
      ReadFrame(image);
      if (inRange && !options.pngFolder.empty()) {
        written = png.Write(FrameFileName(frame), image, kSequenceCompression, error);
      }
      if (written && inRange && !options.videoFile.empty()) {
        written = video.WriteFrame(image, error);
      }
      if (still != plan.stills.end()) {
        for (const std::string& name : still->second) {
          if (written) written = png.Write(name, image, kStillCompression, error);
        }
      }
    }
    progress.Update(frame + 1, frame < plan.firstSaved);
  }
  progress.Finish();
  StopShowOffscreen();

  if (stopSignal != 0) {
    png.Abort();
    video.Abort();
    std::fprintf(stderr, "kv2005-capture: stopped; nothing was kept\n");
    return kExitInterrupted;
  }
  if (!written) {
    png.Abort();
    video.Abort();
    return Fail(error);
  }
  if (!options.videoFile.empty() && !video.Finish(error)) {
    png.Abort();
    return Fail(error);
  }
  if (!options.pngFolder.empty() && !png.Commit(error)) return Fail(error);

  const long long saved = options.stills.empty() ? plan.end - plan.first
                                                 : static_cast<long long>(options.stills.size());
  std::fprintf(stderr, "kv2005-capture: %lld %s at %dx%d, %d fps", saved,
               options.stills.empty() ? "frames" : "stills", options.width, options.height,
               options.fps);
  if (!options.pngFolder.empty()) std::fprintf(stderr, " in '%s'", options.pngFolder.c_str());
  if (!options.videoFile.empty()) {
    std::fprintf(stderr, "%s '%s'", options.pngFolder.empty() ? " in" : " and",
                 options.videoFile.c_str());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::fprintf(stderr, " (%lld frames drawn in %.1f s, %.1f frames/s)\n", plan.last + 1, seconds,
               static_cast<double>(plan.last + 1) / seconds);
  return kExitDone;
}

}  // namespace capture
