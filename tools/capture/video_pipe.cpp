// video_pipe.cpp -- the ffmpeg pipe: raw frames on ffmpeg's standard input, the music
// of the range from a hidden staging file beside the video.
#include "tools/capture/video_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

extern char** environ;

namespace capture {

namespace fs = std::filesystem;

namespace {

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

bool VideoPipe::Open(const std::string& file, const VideoFormat& format, int64_t sampleCount,
                     const SampleSource& samples, std::string& error) {
  Abort();
  const std::string ffmpeg = FindOnPath("ffmpeg");
  if (ffmpeg.empty()) {
    error = "ffmpeg is not on the PATH; --video needs it (Debian package ffmpeg)";
    return false;
  }
  const fs::path target(file);
  const std::string base = target.filename().string();
  std::error_code code;
  if (base.empty() || base == "." || base == ".." || fs::is_directory(target, code)) {
    error = Quoted(file) + " is a folder, not a video file name";
    return false;
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string suffix = std::to_string(::getpid());
  file_ = file;

  // Claiming the temporary name first tells an unwritable place apart from an
  // ffmpeg failure, before any frame is drawn.
  const std::string partial = (folder / ("." + base + ".partial-" + suffix)).string();
  const int probe = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (probe < 0) {
    error = "cannot write the video " + Quoted(file) + ": " + std::strerror(errno);
    return false;
  }
  ::close(probe);
  partial_ = partial;

  audio_ = (folder / ("." + base + ".audio-" + suffix)).string();
  const int audio = ::open(audio_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // In pieces: an hour of music is more than half a gigabyte of floats.
  bool audioWritten = audio >= 0;
  std::vector<float> chunk(1 << 16);
  for (int64_t done = 0; audioWritten && done < sampleCount;) {
    const int64_t count = std::min<int64_t>(static_cast<int64_t>(chunk.size()), sampleCount - done);
    samples(done, chunk.data(), count);
    audioWritten = WriteAll(audio, chunk.data(), static_cast<size_t>(count) * sizeof(float));
    done += count;
  }
  int audioError = errno;
  if (audio >= 0 && ::close(audio) != 0 && audioWritten) {
    audioWritten = false;
    audioError = errno;
  }
  if (!audioWritten) {
    error = "cannot write the music beside " + Quoted(file) + ": " + std::strerror(audioError);
    Abort();
    return false;
  }

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
    Abort();
    return false;
  }
  const std::string size = std::to_string(format.width) + "x" + std::to_string(format.height);
  const std::string fps = std::to_string(format.fps);
  const std::string rate = std::to_string(format.sampleRate);
  // H.264 in 4:2:0 needs even sides: an odd side gets one black line.
  // clang-format off
  const std::vector<std::string> arguments{
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
      "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size, "-framerate", fps,
      "-i", "pipe:0",
      "-f", "f32le", "-ar", rate, "-ac", "1", "-i", audio_,
      "-map", "0:v:0", "-map", "1:a:0",
      "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2",
      "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
      "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
      "-f", "mp4", partial_};
  // clang-format on
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  // The capture ignores SIGPIPE to see a dead ffmpeg as a write error; ffmpeg gets
  // the default dispositions back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  const int spawned =
      posix_spawn(&child, ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[0]);
  if (spawned != 0) {
    ::close(fds[1]);
    error = "cannot start " + ffmpeg + ": " + std::strerror(spawned);
    Abort();
    return false;
  }
  child_ = child;
  pipe_ = fds[1];
  return true;
}

bool VideoPipe::WriteFrame(const RgbImage& image, std::string& error) {
  if (!WriteAll(pipe_, image.pixels.data(), image.pixels.size())) {
    error = errno == EPIPE ? "ffmpeg stopped taking frames"
                           : std::string("cannot feed ffmpeg: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool VideoPipe::Finish(std::string& error) {
  ::close(pipe_);
  pipe_ = -1;
  const int status = WaitFor(child_);
  child_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "ffmpeg failed (" + Describe(status) + ")";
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
  if (pipe_ >= 0) ::close(pipe_);
  pipe_ = -1;
  if (child_ > 0) {
    ::kill(child_, SIGTERM);
    WaitFor(child_);
  }
  child_ = -1;
  RemoveTemporaries();
}

void VideoPipe::RemoveTemporaries() {
  if (!partial_.empty()) ::unlink(partial_.c_str());
  if (!audio_.empty()) ::unlink(audio_.c_str());
  partial_.clear();
  audio_.clear();
}

}  // namespace capture
