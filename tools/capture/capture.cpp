// capture.cpp -- the capture's frame loop. Every frame goes through the live show's
// own start-up and frame step (show/show.h); only the clocks differ: the performance
// counter reads frame numbers, and the music position is set rather than heard.
#include "tools/capture/capture.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_library.h"
#include "render/gl.h"
#include "tools/capture/flash_report.h"
#include "tools/capture/output_name.h"
#include "tools/capture/png_folder.h"
#include "tools/capture/progress.h"
#include "tools/capture/staged_file.h"
#include "tools/capture/stop.h"
#include "tools/capture/video_pipe.h"
#include "tools/offscreen_show/offscreen_show.h"

namespace capture {

namespace {

// Frame sequences favour speed; stills are few and often kept.
constexpr int kSequenceCompression = 1;
constexpr int kStillCompression = 9;

// Frame numbers are compared with a little slack so that a time typed in decimals
// (2.3 s at 10 fps) lands on its frame despite binary rounding.
constexpr double kFrameSlack = 1e-6;

// Music declared below this rate is a broken or forged header: at 1 Hz a few minutes of
// samples would plan a capture of months.
constexpr int kMinSampleRate = 8000;
// Samples decoded per piece while looking for the end of the music.
constexpr int64_t kDecodePiece = 1 << 16;
// The parties' players take 48 kHz sound.
constexpr int kTargetAudioRate = 48000;

int Fail(const std::string& message) {
  std::fprintf(stderr, "kv2005-capture: %s\n", message.c_str());
  return kExitFailed;
}

int Stopped() {
  std::fprintf(stderr, "kv2005-capture: stopped; nothing was kept\n");
  return kExitInterrupted;
}

// Where the track's decoded audio ends, in samples, looking no further than limit: a
// file may declare any length in its last page. -1 when a stop was asked.
int64_t DecodedEnd(uint32_t track, int64_t limit) {
  std::vector<float> piece(static_cast<size_t>(kDecodePiece));
  for (int64_t done = 0; done < limit; done += kDecodePiece) {
    if (StopRequested()) return -1;
    const int64_t count = std::min(kDecodePiece, limit - done);
    audio::ReadDecodedSamples(track, done, piece.data(), count);
    // The length is the declared one until decoding has met the end of the data.
    const int64_t length = audio::StreamLengthSamples(track);
    if (length < done + count) return std::clamp<int64_t>(length, 0, limit);
  }
  return limit;
}

// The sample at frame n's time, n x den x rate / num rounded to nearest, in integers:
// pieces of a range cut at any frame meet on the same sample.
int64_t SampleAtFrame(long long frame, const FrameRate& fps, int sampleRate) {
  // Whole seconds' worth and the rest apart, so that no product leaves 64 bits.
  const int64_t ticks = static_cast<int64_t>(frame) * fps.den;
  const int64_t whole = ticks / fps.num;
  const int64_t rest = ticks % fps.num;
  return whole * sampleRate +
         (2 * rest * sampleRate + fps.num) / (2 * static_cast<int64_t>(fps.num));
}

// " in 'DIR'", " in 'FILE'" or " in 'DIR' and 'FILE'".
std::string OutputNames(const Options& options) {
  std::string names;
  if (!options.pngFolder.empty()) names = "'" + options.pngFolder + "'";
  if (!options.videoFile.empty()) {
    names += (names.empty() ? "'" : " and '") + options.videoFile + "'";
  }
  if (!options.flashTable.empty()) {
    names += (names.empty() ? "'" : " and '") + options.flashTable + "'";
  }
  return "in " + names;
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
      if (std::abs(options.fps.Seconds(frame) - seconds) > kFrameSlack) {
        std::fprintf(stderr,
                     "kv2005-capture: the still at %.3f s is frame %lld (%.4f s) at %s fps\n",
                     seconds, frame, options.fps.Seconds(frame), options.fps.Text().c_str());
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

// "N frames in 'DIR' and the video 'FILE'", or "N stills in 'DIR'".
std::string KeptOutputs(const Options& options, const Plan& plan) {
  std::string kept;
  if (!options.pngFolder.empty()) {
    kept = options.stills.empty() ? std::to_string(plan.end - plan.first) + " frames"
                                  : std::to_string(options.stills.size()) + " stills";
    kept += " in '" + options.pngFolder + "'";
  }
  if (!options.videoFile.empty()) {
    kept += (kept.empty() ? "the video '" : " and the video '") + options.videoFile + "'";
  }
  if (!options.flashTable.empty()) {
    kept +=
        (kept.empty() ? "the flash table '" : " and the flash table '") + options.flashTable + "'";
  }
  return kept;
}

// Whether a file of this name in the PNG folder is one the capture writes: a frame of
// the range (NNNNNN.png, spelled as FrameFileName spells it) or a still. Decided from
// the name, so that no list of millions of names is ever made.
bool IsFrameOfRun(const std::string& name, const Plan& plan) {
  for (const auto& [frame, stills] : plan.stills) {
    if (std::find(stills.begin(), stills.end(), name) != stills.end()) return true;
  }
  constexpr std::string_view kExtension = ".png";
  if (plan.end <= plan.first || !name.ends_with(kExtension)) return false;
  const std::string digits = name.substr(0, name.size() - kExtension.size());
  if (digits.size() < 6 || digits.size() > 18 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const long long frame = std::strtoll(digits.c_str(), nullptr, 10);
  return frame >= plan.first && frame < plan.end && FrameFileName(frame) == name;
}

// What a path names, however it is spelled: the file's device and inode when it exists
// (through symbolic links; a hard link is the same file), else the path with every
// folder on its way resolved.
struct Identity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string resolved;
};

Identity IdentityOf(const std::string& path) {
  namespace fs = std::filesystem;
  Identity identity;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
  }
  std::error_code code;
  const fs::path absolute = fs::absolute(path, code);
  const fs::path resolved = fs::weakly_canonical(absolute, code);
  identity.resolved = (code ? absolute.lexically_normal() : resolved).string();
  return identity;
}

bool SameFile(const Identity& a, const Identity& b) {
  if (a.exists || b.exists) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
  }
  return a.resolved == b.resolved;
}

// A file the capture reads or writes, for the checks that keep them apart.
struct Named {
  std::string what;  // "the video"
  std::string path;
};

std::vector<Named> ReadAndWritten(const Options& options) {
  std::vector<Named> files{{"the music", options.musicFile}};
  if (!options.videoFile.empty()) files.push_back({"the video", options.videoFile});
  if (!options.flashTable.empty()) files.push_back({"the flash table", options.flashTable});
  return files;
}

// No output may be the music being read or another output: the one written last would
// replace the other. False with the reason.
bool OutputsApart(const Options& options, std::string& error) {
  const std::vector<Named> files = ReadAndWritten(options);
  for (size_t i = 0; i < files.size(); ++i) {
    for (size_t j = i + 1; j < files.size(); ++j) {
      if (SameFile(IdentityOf(files[i].path), IdentityOf(files[j].path))) {
        error = files[j].what + " '" + files[j].path + "' is " + files[i].what + " '" +
                files[i].path + "'; give " + files[j].what + " another name";
        return false;
      }
    }
  }
  return true;
}

// No frame of the run may be the music or another output, under any name of the PNG
// folder: the frame would replace it. False with the reason, or "stopped".
bool FramesApart(const Options& options, const Plan& plan, std::string& error) {
  namespace fs = std::filesystem;
  const Identity folder = IdentityOf(options.pngFolder);
  std::vector<Named> files = ReadAndWritten(options);
  std::vector<Identity> identities;
  for (Named& file : files) {
    identities.push_back(IdentityOf(file.path));
    // The music through a symbolic link is the file the link leads to.
    fs::path path(file.path);
    std::error_code code;
    if (identities.back().exists) {
      const fs::path real = fs::canonical(path, code);
      if (!code) path = real;
    }
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (IsFrameOfRun(path.filename().string(), plan) &&
        SameFile(IdentityOf(parent.string()), folder)) {
      error = file.what + " '" + file.path + "' is also the name of a frame of this capture; " +
              "give " + file.what + " another name or folder";
      return false;
    }
  }
  // A frame already there may be one of them under another name (a hard link).
  if (!folder.exists) return true;
  std::error_code code;
  for (fs::directory_iterator entries(options.pngFolder, code), end; !code && entries != end;
       entries.increment(code)) {
    if (StopRequested()) {
      error = "stopped";
      return false;
    }
    const std::string name = entries->path().filename().string();
    if (!IsFrameOfRun(name, plan)) continue;
    const Identity frame = IdentityOf(entries->path().string());
    for (size_t i = 0; i < files.size(); ++i) {
      if (SameFile(frame, identities[i])) {
        error = files[i].what + " '" + files[i].path + "' is also the frame '" +
                entries->path().string() + "' of this capture; give " + files[i].what +
                " another name or folder";
        return false;
      }
    }
  }
  return true;
}

// The encoder's settings: the options', within the target's profile, level and rates.
VideoEncoding EncodingFor(const Options& options) {
  VideoEncoding encoding;
  encoding.preset = options.preset;
  encoding.crf = options.crf;
  const Target* target = options.target;
  if (target == nullptr) return encoding;
  encoding.profile = target->profile;
  encoding.level = target->level;
  encoding.maxKbits = target->maxKbits;
  encoding.audioRate = kTargetAudioRate;
  encoding.audioChannels = 2;
  if (target->fullHdKbits > 0 && !options.crfGiven) {
    const double pixels = static_cast<double>(options.width) * options.height;
    const auto kbits =
        static_cast<int>(std::lround(target->fullHdKbits * pixels / (1920.0 * 1080.0)));
    encoding.constantKbits = std::clamp(kbits, target->hdKbits, target->maxKbits);
  }
  return encoding;
}

int Refuse(const std::string& message) {
  std::fprintf(stderr, "kv2005-capture: %s\nTry 'kv2005-capture --help'.\n", message.c_str());
  return kExitBadArguments;
}

// Reads the frame just drawn into a frame of the outputs. GL gives rows bottom-up,
// RGBA; files and ffmpeg take them top-down, RGB. The RGBA buffer is made once.
class FrameReader {
 public:
  FrameReader(int width, int height)
      : width_(width),
        height_(height),
        rgba_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {}

  void Read(RgbImage& image) {
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
    glPopClientAttrib();
    const size_t width = static_cast<size_t>(width_);
    for (int y = 0; y < height_; ++y) {
      const uint8_t* from = rgba_.data() + static_cast<size_t>(height_ - 1 - y) * width * 4;
      uint8_t* to = image.pixels.data() + static_cast<size_t>(y) * width * 3;
      for (size_t x = 0; x < width; ++x) {
        to[3 * x] = from[4 * x];
        to[3 * x + 1] = from[4 * x + 1];
        to[3 * x + 2] = from[4 * x + 2];
      }
    }
  }

 private:
  int width_;
  int height_;
  std::vector<uint8_t> rgba_;
};

// The offscreen show with the capture's clocks: the counter reads frame numbers.
bool StartShowOffscreen(const Options& options, std::string& error) {
  // No warm-up: a capture waits for no cue, and its frames come out the same.
  offscreen_show::Setup setup;
  setup.width = options.width;
  setup.height = options.height;
  // A tick is 1 / num s: frame n's counter is n x den ticks, exact.
  setup.ticksPerSecond = options.fps.num;
  setup.musicFile = options.musicFile;
  setup.program = "kv2005-capture";
  return offscreen_show::Start(setup, error);
}

void StopShowOffscreen() { offscreen_show::Stop(); }

}  // namespace

long long StartUpFrames(const FrameRate& fps) {
  const long long frames = std::llround(kStartUpSeconds * fps.Value());
  return frames > 0 ? frames : 1;
}

long long FirstFrameAtOrAfter(double seconds, const FrameRate& fps) {
  return static_cast<long long>(std::ceil(seconds * fps.num / fps.den - kFrameSlack));
}

long long NearestFrame(double seconds, const FrameRate& fps) {
  return std::llround(seconds * fps.num / fps.den);
}

int RunCapture(const Options& options) {
  const auto started = std::chrono::steady_clock::now();
  // An output name that cannot be used is told before any work is done.
  std::string error;
  if (!OutputsApart(options, error)) return Refuse(error);
  if (!options.videoFile.empty() && !CheckVideoTarget(options.videoFile, error)) return Fail(error);
  // A second handle on the music, apart from the show's, gives the track's length
  // and the samples to mux without moving the show's stream.
  const uint32_t track = audio::OpenDecodeStream(options.musicFile.c_str());
  if (track == 0) {
    return Fail("cannot read the music file '" + options.musicFile + "': " + audio::LastError());
  }
  const int sampleRate = audio::StreamSampleRate(track);
  if (sampleRate < kMinSampleRate) {
    audio::FreeAudio();
    return Fail("the music file '" + options.musicFile + "' declares a sample rate of " +
                std::to_string(sampleRate) + " Hz; music below " + std::to_string(kMinSampleRate) +
                " Hz is not supported");
  }
  // The range and the video's sound need the track only as far as the range goes;
  // without --to, as far as the audio really goes, never as far as the file claims.
  const bool needsEnd = options.stills.empty() && (!options.to || !options.videoFile.empty());
  int64_t trackEnd = 0;
  if (needsEnd) {
    const double limit = options.to ? *options.to : kMaxSeconds;
    const auto limitSamples = static_cast<int64_t>(std::ceil(limit * sampleRate));
    trackEnd = DecodedEnd(track, limitSamples);
    if (trackEnd < 0) {
      audio::FreeAudio();
      return Stopped();
    }
    if (!options.to && trackEnd >= limitSamples) {
      audio::FreeAudio();
      return Fail("the music runs past " + std::to_string(static_cast<int>(kMaxSeconds / 3600)) +
                  " hours; give --to");
    }
  }
  const Plan plan =
      MakePlan(options, static_cast<double>(trackEnd) / static_cast<double>(sampleRate));
  if (plan.last < plan.firstSaved) {
    audio::FreeAudio();
    return Fail("the range holds no frame at " + options.fps.Text() + " fps");
  }

  if (options.printRange) {
    audio::FreeAudio();
    std::printf("%lld %lld %d %d\n%s\n", plan.first, plan.end, options.fps.num, options.fps.den,
                options.musicFile.c_str());
    return std::fflush(stdout) == 0 ? kExitDone : Fail("cannot print the range");
  }

  PngFolder png;
  VideoPipe video;
  StagedFile table;
  const bool toVideo = !options.videoFile.empty();
  const bool toPng = !options.pngFolder.empty();
  if (toPng && !FramesApart(options, plan, error)) {
    audio::FreeAudio();
    return StopRequested() ? Stopped() : Refuse(error);
  }
  if (toPng) {
    // Every name is checked before any frame is drawn; the names are checked once more
    // when the frames move in.
    const auto ours = [&plan](const std::string& name) { return IsFrameOfRun(name, plan); };
    if (!png.Open(options.pngFolder, error) || !png.CheckTaken(ours, error)) {
      png.Abort();
      audio::FreeAudio();
      return StopRequested() ? Stopped() : Fail(error);
    }
  }
  // The flash table follows the rule of every output, and its folder is known to take
  // it, before the long run.
  if (!options.flashTable.empty() && !table.Open(options.flashTable, "the flash table", error)) {
    png.Abort();
    audio::FreeAudio();
    return Fail(error);
  }
  if (toVideo) {
    const int64_t firstSample = SampleAtFrame(plan.first, options.fps, sampleRate);
    const int64_t endSample = SampleAtFrame(plan.end, options.fps, sampleRate);
    const int64_t musicSamples =
        std::clamp<int64_t>(trackEnd - firstSample, 0, endSample - firstSample);
    const auto samples = [track, firstSample](int64_t first, float* out, int64_t count) {
      audio::ReadDecodedSamples(track, firstSample + first, out, count);
    };
    const VideoFormat format{options.width, options.height, options.fps, sampleRate};
    const VideoEncoding encoding = EncodingFor(options);
    if (!video.Open(options.videoFile, format, encoding, musicSamples, endSample - firstSample,
                    samples, error)) {
      png.Abort();
      audio::FreeAudio();
      return StopRequested() ? Stopped() : Fail(error);
    }
  }
  audio::FreeStream(track);

  if (StopRequested() || !StartShowOffscreen(options, error)) {
    StopShowOffscreen();
    png.Abort();
    video.Abort();
    table.Abort();
    return StopRequested() ? Stopped() : Fail(error);
  }

  FrameReader reader(options.width, options.height);
  // Without a video the frame is read into this one; the video brings its own pool.
  RgbImage ownFrame;
  if (!toVideo) {
    ownFrame = RgbImage{options.width, options.height,
                        std::vector<uint8_t>(static_cast<size_t>(options.width) *
                                             static_cast<size_t>(options.height) * 3)};
  }
  std::optional<flash::Analysis> flashes;
  if (!options.flashTable.empty())
    flashes.emplace(options.width, options.height, options.fps.num, plan.first, options.fps.den);
  const long long startUp = StartUpFrames(options.fps);
  Progress progress(plan.last + 1);
  bool written = true;
  for (long long frame = 0; frame <= plan.last && written && !StopRequested(); ++frame) {
    const bool inRange = frame >= plan.first && frame < plan.end;
    const auto still = plan.stills.find(frame);
    const bool saved = inRange || still != plan.stills.end();
    // Frame n is drawn at music time n / fps, the start-up time after the clock began;
    // frames drawn only to carry the show's state forward stay out of sight.
    offscreen_show::RunFrame((startUp + frame) * options.fps.den, options.fps.Seconds(frame),
                             !saved);

    if (saved) {
      RgbImage* image = toVideo ? video.NextFrame(error) : &ownFrame;
      written = image != nullptr;
      if (written) reader.Read(*image);
      if (written && inRange && flashes) flashes->AddFrame(image->pixels.data());
      if (written && inRange && toPng) {
        written = png.Write(FrameFileName(frame), *image, kSequenceCompression, error);
      }
      if (written && toVideo) video.SendFrame();
      if (still != plan.stills.end()) {
        for (const std::string& name : still->second) {
          if (written) written = png.Write(name, *image, kStillCompression, error);
        }
      }
    }
    progress.Update(frame + 1, frame < plan.firstSaved);
  }
  progress.Finish();
  // Music that ended before the frames that needed it (the file was cut or changed while
  // it was read) leaves them drawn without its beat: neither a capture nor a screening
  // of the show.
  std::string musicCut;
  if (written && !StopRequested()) {
    const int64_t needed =
        needsEnd ? std::min(trackEnd, SampleAtFrame(plan.last, options.fps, sampleRate))
                 : SampleAtFrame(plan.last, options.fps, sampleRate);
    const int64_t heard = audio::StreamLengthSamples(musicStream);
    if (audio::StreamEndedEarly(musicStream) && heard < needed) {
      char line[512];
      std::snprintf(line, sizeof line,
                    "the music ended at %.2f s, before the frames that needed it (to %.2f s): "
                    "the file '%s' was cut or changed while it was read; the frames after "
                    "%.2f s were drawn without it",
                    static_cast<double>(heard) / sampleRate,
                    static_cast<double>(needed) / sampleRate, options.musicFile.c_str(),
                    static_cast<double>(heard) / sampleRate);
      musicCut = line;
      written = false;
    }
  }
  StopShowOffscreen();
  if (!musicCut.empty()) {
    png.Abort();
    video.Abort();
    table.Abort();
    return Fail(musicCut + (flashes ? "; the screening is no pass" : "") + "; nothing was kept");
  }

  // The outputs go in place in the order they can be taken back: the frames, whose moves
  // can be undone, then the video, a single rename. Once they have begun to go in, a
  // stop no longer undoes them: what the capture says is decided by what is in place.
  if (written && !StopRequested() && toVideo) written = video.Finish(error);
  if (written && !StopRequested() && flashes) {
    const flash::Report& report = flashes->Result();
    written = table.Write([&report](FILE* file) { WriteFlashTable(report, file); }, error);
  }
  const bool committing = written && !StopRequested();
  if (committing && toPng) written = png.Commit(error);
  if (committing && written && flashes) written = table.Commit(error);
  if (committing && written && toVideo) written = video.Commit(error);
  if (!committing || !written) {
    png.Abort();
    table.Abort();
    video.Abort();
    if (error == "stopped") return Stopped();
    if (committing) return Fail(error + "; everything is as it was");
    return StopRequested() ? Stopped() : Fail(error);
  }
  png.Keep();
  table.Keep();
  if (StopRequested()) {
    std::fprintf(stderr,
                 "kv2005-capture: stopped once the outputs were going in place; everything "
                 "was kept: %s\n",
                 KeptOutputs(options, plan).c_str());
    return kExitInterrupted;
  }

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string where = OutputNames(options);
  if (!options.stills.empty()) {
    std::fprintf(stderr,
                 "kv2005-capture: %zu stills at %dx%d, %s fps %s (%lld frames drawn in %.1f s)\n",
                 options.stills.size(), options.width, options.height, options.fps.Text().c_str(),
                 where.c_str(), plan.last + 1, seconds);
    return kExitDone;
  }
  // Over the whole run, start-up, frames drawn before the range and ffmpeg's last
  // frames included: what the user waited for what they got.
  const long long saved = plan.end - plan.first;
  std::fprintf(stderr,
               "kv2005-capture: %lld frames at %dx%d, %s fps %s in %.1f s: %.1f frames/s saved, "
               "%.2fx real time",
               saved, options.width, options.height, options.fps.Text().c_str(), where.c_str(),
               seconds, static_cast<double>(saved) / seconds,
               static_cast<double>(saved) / options.fps.Value() / seconds);
  if (plan.first > 0) std::fprintf(stderr, " (%lld earlier frames drawn first)", plan.first);
  std::fputc('\n', stderr);
  if (!flashes) return kExitDone;
  for (const std::string& line : FlashVerdict(flashes->Result(), options.fps))
    std::fprintf(stderr, "kv2005-capture: %s\n", line.c_str());
  return flashes->Result().Passed() ? kExitDone : kExitFlashing;
}

}  // namespace capture
