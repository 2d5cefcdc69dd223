// video_pipe.cpp -- the ffmpeg pipe: raw frames on ffmpeg's standard input from a
// writer thread, the music of the range from a hidden staging file beside the video.
#include "tools/capture/video_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "tools/capture/output_name.h"
#include "tools/capture/staging.h"
#include "tools/capture/stop.h"

namespace capture {

namespace fs = std::filesystem;

namespace {

// Enough frames that drawing and encoding both keep busy over an uneven frame.
constexpr int kPoolFrames = 4;
// A wider pipe lets ffmpeg take a frame in fewer reads. Linux lets anyone ask for up
// to 1 MiB; a refusal only costs a little speed.
constexpr int kPipeBytes = 1 << 20;
// Samples of music staged per piece, with a look at the stop flag in between.
constexpr int64_t kMusicPiece = 1 << 16;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// WriteAll for the pipe to ffmpeg, which is non-blocking: while ffmpeg (or a child of
// its that kept the pipe) takes nothing, it waits a little at a time and gives up with
// ECANCELED once the pipe is abandoned.
bool WriteToEncoder(int fd, const void* data, size_t size, const std::atomic<bool>& abandoned) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    if (abandoned.load()) {
      errno = ECANCELED;
      return false;
    }
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return false;
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, kStopPollMilliseconds);
      continue;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

int WaitFor(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Stages samples [0, count) of the source in the file; false, with errno set, on a
// write error, and with stopped set when a stop was asked.
bool StageMusic(int fd, int64_t count, const VideoPipe::SampleSource& samples, bool& stopped) {
  std::vector<float> piece(static_cast<size_t>(kMusicPiece));
  for (int64_t done = 0; done < count;) {
    if (StopRequested()) {
      stopped = true;
      return false;
    }
    const int64_t n = std::min(kMusicPiece, count - done);
    samples(done, piece.data(), n);
    if (!WriteAll(fd, piece.data(), static_cast<size_t>(n) * sizeof(float))) return false;
    done += n;
  }
  return true;
}

// Starts the program with the pipe's read end as its standard input, leading a process
// group of its own: a stop ends the group, whatever the program has started, and a
// Ctrl-C at the terminal reaches only the capture, which decides. The kernel ends it
// with SIGKILL when this thread ends, so a capture killed outright leaves no encoder
// running; the program thread starts it and lives as long as the process. Returns the
// child, or -1 with errno.
pid_t StartEncoder(const std::string& program, const std::vector<std::string>& arguments,
                   int input) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // exec's failure comes back through this pipe; it closes on a successful exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    const int saved = errno;
    ::close(report[0]);
    ::close(report[1]);
    errno = saved;
    return -1;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here to exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent died before prctl took hold
    ::setpgid(0, 0);
    // The capture ignores SIGPIPE and catches the stop signals; ffmpeg gets the
    // default dispositions and an empty mask.
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    // Out of the terminal's foreground group, a message of ffmpeg's would stop it under
    // `stty tostop`; it is printed instead, as from the capture itself.
    ::signal(SIGTTOU, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(input, STDIN_FILENO) < 0) ::_exit(127);
    ::execv(program.c_str(), argv.data());
    const int failure = errno;
    [[maybe_unused]] const ssize_t sent = ::write(report[1], &failure, sizeof failure);
    ::_exit(127);
  }
  // Both sides set the group, so that it exists before either goes on.
  ::setpgid(child, child);
  ::close(report[1]);
  int failure = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    WaitFor(child);
    errno = failure;
    return -1;
  }
  return child;
}

}  // namespace

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string_view rest = path;
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // An empty entry would mean the working directory; a capture never wants that.
    if (!folder.empty()) {
      const std::string candidate = std::string(folder) + "/" + program;
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

bool VideoPipe::Open(const std::string& file, const VideoFormat& format,
                     const VideoEncoding& encoding, int64_t musicSamples, int64_t soundSamples,
                     const SampleSource& samples, std::string& error) {
  Abort();
  const std::string ffmpeg = FindOnPath("ffmpeg");
  if (ffmpeg.empty()) {
    error = "ffmpeg is not on the PATH; --video needs it (Debian package ffmpeg)";
    return false;
  }
  if (!CheckVideoTarget(file, error)) return false;
  const fs::path target(file);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  RemoveStaleStaging(folder.string());
  file_ = file;

  // A staging folder of our own beside the video holds ffmpeg's file and the music until
  // the video is complete; making it first tells an unwritable place apart from an
  // ffmpeg failure, before any frame is drawn.
  const std::string staging = (folder / VideoStagingName(::getpid())).string();
  if (!staging_.Make(staging, 0700)) {
    error = "cannot write the video " + Quoted(file) + ": " + std::strerror(errno);
    return false;
  }
  partial_ = (fs::path(staging) / "video.mp4.partial").string();
  audio_ = (fs::path(staging) / "music.f32").string();
  const int audio = ::open(audio_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool stopped = false;
  bool audioWritten = audio >= 0 && StageMusic(audio, musicSamples, samples, stopped);
  int audioError = errno;
  if (audio >= 0 && ::close(audio) != 0 && audioWritten) {
    audioWritten = false;
    audioError = errno;
  }
  if (!audioWritten) {
    error = stopped ? "stopped"
                    : "cannot write the music beside " + Quoted(file) + ": " +
                          std::strerror(audioError);
    Abort();
    return false;
  }

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
    Abort();
    return false;
  }
  ::fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  const std::string size = std::to_string(format.width) + "x" + std::to_string(format.height);
  // clang-format off
  std::vector<std::string> arguments{
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
      "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size,
      "-framerate", format.fps.Text(), "-i", "pipe:0",
      "-f", "f32le", "-ar", std::to_string(format.sampleRate), "-ac", "1", "-i", audio_,
      "-map", "0:v:0", "-map", "1:a:0"};
  // clang-format on
  // H.264 in 4:2:0 needs even sides: an odd side gets one black line.
  if (format.width % 2 != 0 || format.height % 2 != 0) {
    arguments.insert(arguments.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
  }
  // Past the end of the music the sound is silence, made by ffmpeg rather than staged.
  if (soundSamples > musicSamples) {
    arguments.insert(arguments.end(), {"-af", "apad=whole_len=" + std::to_string(soundSamples)});
  }
  arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", encoding.preset});
  if (encoding.constantKbits > 0) {
    // A constant rate with x264's filler: no stretch of the show falls below it, however
    // still the picture.
    const std::string rate = std::to_string(encoding.constantKbits) + "k";
    arguments.insert(arguments.end(), {"-b:v", rate, "-minrate", rate, "-maxrate", rate, "-bufsize",
                                       rate, "-x264-params", "nal-hrd=cbr"});
  } else {
    arguments.insert(arguments.end(), {"-crf", encoding.crf});
    if (encoding.maxKbits > 0) {
      // The level's buffer rule holds for a quality-led rate too.
      const std::string rate = std::to_string(encoding.maxKbits) + "k";
      arguments.insert(arguments.end(), {"-maxrate", rate, "-bufsize", rate});
    }
  }
  if (!encoding.profile.empty()) {
    arguments.insert(arguments.end(), {"-profile:v", encoding.profile, "-level:v", encoding.level});
  }
  arguments.insert(arguments.end(), {"-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k"});
  if (encoding.audioRate > 0) {
    arguments.insert(arguments.end(), {"-ar", std::to_string(encoding.audioRate)});
  }
  if (encoding.audioChannels != 1) {
    arguments.insert(arguments.end(), {"-ac", std::to_string(encoding.audioChannels)});
  }
  arguments.insert(arguments.end(), {"-movflags", "+faststart", "-f", "mp4", partial_});
  const pid_t child = StartEncoder(ffmpeg, arguments, fds[0]);
  const int startError = errno;
  ::close(fds[0]);
  if (child < 0) {
    ::close(fds[1]);
    error = "cannot start " + ffmpeg + ": " + std::strerror(startError);
    Abort();
    return false;
  }
  child_ = child;
  pipe_ = fds[1];

  pool_.assign(kPoolFrames, RgbImage{format.width, format.height,
                                     std::vector<uint8_t>(static_cast<size_t>(format.width) *
                                                          static_cast<size_t>(format.height) * 3)});
  free_.clear();
  queued_.clear();
  for (RgbImage& frame : pool_) free_.push_back(&frame);
  failure_.clear();
  closing_ = false;
  writing_ = false;
  abandoned_ = false;
  writer_ = std::thread(&VideoPipe::FeedEncoder, this);
  return true;
}

RgbImage* VideoPipe::NextFrame(std::string& error) {
  std::unique_lock lock(mutex_);
  while (free_.empty() && failure_.empty() && !StopRequested()) {
    changed_.wait_for(lock, std::chrono::milliseconds(kStopPollMilliseconds));
  }
  if (!failure_.empty()) {
    error = failure_;
    return nullptr;
  }
  if (free_.empty()) {
    error = "stopped";
    return nullptr;
  }
  filling_ = free_.front();
  free_.pop_front();
  return filling_;
}

void VideoPipe::SendFrame() {
  std::lock_guard lock(mutex_);
  if (filling_ == nullptr) return;
  queued_.push_back(filling_);
  filling_ = nullptr;
  changed_.notify_all();
}

void VideoPipe::FeedEncoder() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return closing_ || !queued_.empty(); });
    if (queued_.empty()) break;
    RgbImage* frame = queued_.front();
    writing_ = true;
    lock.unlock();
    const bool written =
        WriteToEncoder(pipe_, frame->pixels.data(), frame->pixels.size(), abandoned_);
    const int writeError = errno;
    lock.lock();
    writing_ = false;
    queued_.pop_front();
    free_.push_back(frame);
    if (!written) {
      failure_ = writeError == EPIPE
                     ? "ffmpeg stopped taking frames"
                     : std::string("cannot feed ffmpeg: ") + std::strerror(writeError);
      changed_.notify_all();
      break;
    }
    changed_.notify_all();
  }
}

void VideoPipe::StopWriter() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  if (writer_.joinable()) writer_.join();
}

bool VideoPipe::WaitForEncoder(int& status) {
  while (true) {
    const pid_t done = ::waitpid(child_, &status, WNOHANG);
    if (done == child_) return true;
    if (done < 0 && errno != EINTR) {
      status = -1;
      return true;
    }
    if (StopRequested()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMilliseconds / 5));
  }
}

bool VideoPipe::Finish(std::string& error) {
  {
    std::unique_lock lock(mutex_);
    closing_ = true;
    changed_.notify_all();
    // The queue drains at ffmpeg's pace; a stop meanwhile leaves it to Abort.
    while ((!queued_.empty() || writing_) && failure_.empty()) {
      if (StopRequested()) {
        error = "stopped";
        return false;
      }
      changed_.wait_for(lock, std::chrono::milliseconds(kStopPollMilliseconds));
    }
    if (!failure_.empty()) {
      error = failure_;
      return false;
    }
  }
  StopWriter();
  ::close(pipe_);
  pipe_ = -1;
  int status = 0;
  if (!WaitForEncoder(status)) {
    error = "stopped";
    return false;
  }
  child_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "ffmpeg failed (" + Describe(status) + ")";
    RemoveTemporaries();
    return false;
  }
  return true;
}

bool VideoPipe::Commit(std::string& error) {
  // Checked again: the name may have been given to something else meanwhile.
  if (!CheckVideoTarget(file_, error)) {
    RemoveTemporaries();
    return false;
  }
  if (std::rename(partial_.c_str(), file_.c_str()) != 0) {
    error = "cannot name the video " + Quoted(file_) + ": " + std::strerror(errno);
    RemoveTemporaries();
    return false;
  }
  partial_.clear();
  RemoveTemporaries();
  return true;
}

void VideoPipe::Abort() {
  // The writer gives up on the pipe, whoever still holds its other end; the group goes,
  // with whatever ffmpeg started in it.
  abandoned_ = true;
  if (child_ > 0) {
    ::kill(-child_, SIGKILL);
    ::kill(child_, SIGKILL);
  }
  StopWriter();
  if (pipe_ >= 0) ::close(pipe_);
  pipe_ = -1;
  if (child_ > 0) WaitFor(child_);
  child_ = -1;
  {
    std::lock_guard lock(mutex_);
    queued_.clear();
    free_.clear();
    filling_ = nullptr;
  }
  pool_.clear();
  RemoveTemporaries();
}

void VideoPipe::RemoveTemporaries() {
  if (!partial_.empty()) ::unlink(partial_.c_str());
  if (!audio_.empty()) ::unlink(audio_.c_str());
  staging_.Remove();
  partial_.clear();
  audio_.clear();
}

bool CheckVideoTarget(const std::string& file, std::string& error) {
  const fs::path target(file);
  const std::string base = target.filename().string();
  struct stat info {};
  const bool exists = ::lstat(file.c_str(), &info) == 0;
  if (base.empty() || base == "." || base == ".." || (exists && S_ISDIR(info.st_mode))) {
    error = Quoted(file) + " is a folder, not a video file name";
    return false;
  }
  if (!CheckReplaceable(file, "the video", error)) return false;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0) {
    error = "cannot write the video " + Quoted(file) + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(folderInfo.st_mode)) {
    error = "cannot write the video " + Quoted(file) + ": " + Quoted(folder.string()) +
            " is not a folder";
    return false;
  }
  return true;
}

}  // namespace capture
