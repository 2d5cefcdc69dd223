// capture_test.cpp -- kv2005-capture run as a program on Mesa's software renderer:
// frame counts and sizes, repeatability, stills equal to the frames of a full run,
// the video, refused arguments, hostile music files, stop signals, and failures
// that leave nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/capture_support.h"
#include "tools/capture/png_file.h"

namespace {

namespace fs = std::filesystem;
using capture::ReadPng;
using capture::RgbImage;
using capture_test::ListFolder;
using capture_test::MakeTempFolder;
using capture_test::RunCapture;

class Capture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    musicFolder = new std::string(MakeTempFolder());
    ASSERT_TRUE(capture_test::WriteKickTrack(Music(), 40.0));
  }
  static std::string Music() { return *musicFolder + "/kick.ogg"; }

  void SetUp() override { out = MakeTempFolder(); }

  // The frames of a PNG capture, by file name.
  static std::vector<RgbImage> ReadFrames(const std::string& folder,
                                          const std::vector<std::string>& names) {
    std::vector<RgbImage> frames;
    for (const std::string& name : names) {
      RgbImage image;
      EXPECT_TRUE(ReadPng(folder + "/" + name, image)) << name;
      frames.push_back(std::move(image));
    }
    return frames;
  }

  static std::string* musicFolder;
  std::string out;
};

std::string* Capture::musicFolder = nullptr;

std::string FrameName(long long frame) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.png", frame);
  return name;
}

std::vector<std::string> FrameNames(long long first, long long count) {
  std::vector<std::string> names;
  for (long long n = first; n < first + count; ++n) names.push_back(FrameName(n));
  return names;
}

// What a command wrote on its standard output.
std::string ReadCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) text += line;
  pclose(pipe);
  return text;
}

// One stream of a media file as ffprobe describes it, key=value lines.
std::string Probe(const std::string& file, const char* stream) {
  return ReadCommand(std::string("ffprobe -v error -count_frames -select_streams ") + stream +
                     " -show_entries stream -of default=noprint_wrappers=1 '" + file + "'");
}

bool Has(const std::string& probe, const std::string& entry) {
  return probe.find(entry + "\n") != std::string::npos;
}

// The value of "key=" in ffprobe's output, as a number; NaN when missing.
double ProbeNumber(const std::string& probe, const std::string& key) {
  const size_t at = probe.find(key + "=");
  if (at == std::string::npos) return std::nan("");
  return std::strtod(probe.c_str() + at + key.size() + 1, nullptr);
}

std::string ProbeMusic(const std::string& file) {
  return ReadCommand(
      "ffprobe -v error -show_entries stream=duration,sample_rate -of "
      "default=noprint_wrappers=1 '" +
      file + "'");
}

// The processes started by this one, from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(parent) + "/task")) {
    std::istringstream list(capture_test::ReadFile(task.path().string() + "/children"));
    for (pid_t child = 0; list >> child;) children.push_back(child);
  }
  return children;
}

// Whether the process still runs: gone and zombies (exited, not yet reaped) do not.
bool Running(pid_t pid) {
  const std::string stat = capture_test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A pid that belonged to a process which has ended.
pid_t DeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// Polls until the condition holds or the time runs out.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The exit code of the child, as WaitForExit gives it, when it ends within the limit;
// otherwise it is killed and -1 is returned, so a capture that hangs fails the test
// instead of stalling it.
int ExitWithin(pid_t child, std::chrono::milliseconds limit) {
  int status = 0;
  if (!WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, limit)) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A staging folder's lock file as a capture holds it; the lock goes with the descriptor.
int HoldLock(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(Capture, RangeGivesOneFramePerStepAtTheRequestedSize) {
  struct Case {
    const char* size;
    const char* fps;
    const char* from;
    const char* to;
    int width, height;
    long long firstFrame, frameCount;
  };
  // Frame n shows time n / fps; the range holds from <= t < to.
  const Case cases[] = {
      {"64x48", "10", "1", "2", 64, 48, 10, 10},
      {"37x23", "7", "0", "1", 37, 23, 0, 7},
      {"40x30", "4", "2.3", "3", 40, 30, 10, 2},
  };
  for (const Case& c : cases) {
    const std::string folder = out + "/" + c.size;
    const auto run = RunCapture({"--music", Music(), "--size", c.size, "--fps", c.fps, "--from",
                                 c.from, "--to", c.to, "--png", folder});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto names = FrameNames(c.firstFrame, c.frameCount);
    EXPECT_EQ(ListFolder(folder), names) << c.size;
    for (const RgbImage& frame : ReadFrames(folder, names)) {
      EXPECT_EQ(frame.width, c.width);
      EXPECT_EQ(frame.height, c.height);
    }
  }
}

TEST_F(Capture, DefaultRangeRunsTenSecondsPastTheEndOfTheTrack) {
  const std::string track = out + "/short.ogg";
  ASSERT_TRUE(capture_test::WriteKickTrack(track, 2.0));
  const auto run =
      RunCapture({"--music", track, "--size", "16x12", "--fps", "3", "--png", out + "/frames"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ListFolder(out + "/frames"), FrameNames(0, 36));
}

TEST_F(Capture, SameRangeTwiceGivesTheSamePixels) {
  // Across the intro's gate at 13.73 s, where its carried state starts to move.
  const std::vector<std::string> common{"--music", Music(),  "--size", "80x60", "--fps",
                                        "10",      "--from", "13",     "--to",  "15"};
  for (const char* folder : {"/a", "/b"}) {
    auto arguments = common;
    arguments.insert(arguments.end(), {"--png", out + folder});
    const auto run = RunCapture(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  const auto names = FrameNames(130, 20);
  const auto a = ReadFrames(out + "/a", names);
  const auto b = ReadFrames(out + "/b", names);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(a[i].pixels, b[i].pixels) << names[i];
  EXPECT_NE(a.front().pixels, a.back().pixels) << "the show moves over two seconds";
}

TEST_F(Capture, StillsAndLateRangesEqualTheFramesOfAFullCapture) {
  // The intro's aim point and text slide build up frame by frame after 13.73 s, and
  // the matrices carry from frame to frame: a late frame is only right after every
  // frame before it has been drawn.
  const auto full = RunCapture(
      {"--music", Music(), "--size", "64x48", "--fps", "4", "--to", "28", "--png", out + "/full"});
  ASSERT_EQ(full.exitCode, 0) << full.err;
  const auto stills = RunCapture({"--music", Music(), "--size", "64x48", "--fps", "4", "--stills",
                                  "26.5,20,27.75,20", "--png", out + "/stills"});
  ASSERT_EQ(stills.exitCode, 0) << stills.err;
  const auto late = RunCapture({"--music", Music(), "--size", "64x48", "--fps", "4", "--from", "26",
                                "--to", "27", "--png", out + "/late"});
  ASSERT_EQ(late.exitCode, 0) << late.err;

  // A time given twice is one still.
  EXPECT_EQ(ListFolder(out + "/stills"),
            (std::vector<std::string>{"20.000.png", "26.500.png", "27.750.png"}));
  EXPECT_NE(stills.err.find("3 stills"), std::string::npos) << stills.err;
  const auto stillFrames = ReadFrames(out + "/stills", {"20.000.png", "26.500.png", "27.750.png"});
  const auto matching = ReadFrames(out + "/full", {FrameName(80), FrameName(106), FrameName(111)});
  for (size_t i = 0; i < stillFrames.size(); ++i) {
    EXPECT_EQ(stillFrames[i].pixels, matching[i].pixels) << "still " << i;
  }
  const auto lateFrames = ReadFrames(out + "/late", FrameNames(104, 4));
  const auto fullFrames = ReadFrames(out + "/full", FrameNames(104, 4));
  for (size_t i = 0; i < lateFrames.size(); ++i) {
    EXPECT_EQ(lateFrames[i].pixels, fullFrames[i].pixels) << "frame " << 104 + i;
  }
}

// A frame of another shape, as a video site wants it, holds the 4:3 picture between
// black bars: the same pixels as a 4:3 capture of the picture's size, never stretched.
TEST_F(Capture, FrameOfAnotherShapeHoldsTheSamePictureBetweenBlackBars) {
  struct Case {
    const char* size;
    const char* pictureSize;
    int barX, barY;  // the picture's offset: the width of one bar
  };
  const Case cases[] = {
      {"64x36", "48x36", 8, 0},  // wide: bars left and right
      {"48x48", "48x36", 0, 6},  // tall: bars above and below
  };
  // The offsets are even: the renderer picks texture detail per 2x2 block of pixels,
  // so a picture moved by an odd number of pixels may differ in a few texels.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The intro at 2 s and the cube scene at 20 s clear to dark blue and light grey.
    for (const char* folder : {"/framed", "/picture"}) fs::remove_all(out + folder);
    const auto framed = RunCapture({"--music", Music(), "--size", c.size, "--fps", "4", "--stills",
                                    "2,20", "--png", out + "/framed"});
    ASSERT_EQ(framed.exitCode, 0) << framed.err;
    const auto picture = RunCapture({"--music", Music(), "--size", c.pictureSize, "--fps", "4",
                                     "--stills", "2,20", "--png", out + "/picture"});
    ASSERT_EQ(picture.exitCode, 0) << picture.err;
    const auto framedStills = ReadFrames(out + "/framed", {"2.000.png", "20.000.png"});
    const auto pictureStills = ReadFrames(out + "/picture", {"2.000.png", "20.000.png"});
    for (size_t still = 0; still < framedStills.size(); ++still) {
      const RgbImage& frame = framedStills[still];
      const RgbImage& inner = pictureStills[still];
      int mismatches = 0;
      int litBars = 0;
      for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
          const uint8_t* pixel = &frame.pixels[static_cast<size_t>(y * frame.width + x) * 3];
          const int u = x - c.barX;
          const int v = y - c.barY;
          if (u < 0 || v < 0 || u >= inner.width || v >= inner.height) {
            litBars += (pixel[0] | pixel[1] | pixel[2]) != 0;
          } else {
            const uint8_t* expected = &inner.pixels[static_cast<size_t>(v * inner.width + u) * 3];
            mismatches += !std::equal(pixel, pixel + 3, expected);
          }
        }
      }
      EXPECT_EQ(litBars, 0) << "still " << still;
      // The intro's outlines are anti-aliased lines, whose coverage the rasteriser takes
      // from where they fall on the whole drawable: a few of their edge pixels may differ
      // when the picture sits elsewhere in it. A stretched or shifted picture differs in
      // most of its pixels.
      EXPECT_LE(mismatches, inner.width * inner.height / 100) << "still " << still;
    }
  }
}

TEST_F(Capture, VideoHoldsEveryFrameAndTheMusicOfTheRange) {
  struct Case {
    const char* size;
    const char* width;
    const char* height;
  };
  // H.264 in 4:2:0 needs even sides: an odd side gets one more line.
  const Case cases[] = {{"64x48", "width=64", "height=48"}, {"33x25", "width=34", "height=26"}};
  for (const Case& c : cases) {
    const std::string folder = out + "/" + c.size;
    fs::create_directories(folder);
    const std::string video = folder + "/show.mp4";
    const auto run = RunCapture({"--music", Music(), "--size", c.size, "--fps", "10", "--from", "1",
                                 "--to", "3", "--video", video});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"show.mp4"});

    const std::string picture = Probe(video, "v:0");
    for (const char* entry :
         {"codec_name=h264", c.width, c.height, "pix_fmt=yuv420p", "nb_read_frames=20"}) {
      EXPECT_TRUE(Has(picture, entry)) << entry << " in\n" << picture;
    }
    const std::string sound = Probe(video, "a:0");
    EXPECT_TRUE(Has(sound, "codec_name=aac")) << sound;
    const size_t duration = sound.find("\nduration=");
    ASSERT_NE(duration, std::string::npos) << sound;
    EXPECT_NEAR(std::stod(sound.substr(duration + 10)), 2.0, 0.05) << sound;
  }
}

// Frame n of a rational rate shows time n x den / num: the range's frames are those of
// the exact grid, the video's frames carry those times and the stream says the rate.
TEST_F(Capture, RationalRateKeepsEveryFrameOnTheExactGrid) {
  struct Case {
    const char* fps;
    const char* from;
    const char* to;
    long long firstFrame, frameCount;
    int num, den;
  };
  // 1 s at 30000/1001 is frame 29.97: the range starts at frame 30. 36 s at 60000/1001
  // is frame 2157.84; 36.1 s is 2163.84, so frames 2158 to 2163.
  const Case cases[] = {
      {"30000/1001", "1", "2", 30, 30, 30000, 1001},
      {"60000/1001", "36", "36.1", 2158, 6, 60000, 1001},
      {"48/2", "1", "1.5", 24, 12, 24, 1},  // kept in lowest terms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    const std::string folder = MakeTempFolder();
    const std::string video = folder + "/show.mp4";
    const auto run =
        RunCapture({"--music", Music(), "--size", "16x12", "--fps", c.fps, "--from", c.from, "--to",
                    c.to, "--png", folder + "/frames", "--video", video});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ListFolder(folder + "/frames"), FrameNames(c.firstFrame, c.frameCount));
    const std::string rate = std::to_string(c.num) + "/" + std::to_string(c.den);
    const std::string picture = Probe(video, "v:0");
    EXPECT_TRUE(Has(picture, "r_frame_rate=" + rate)) << picture;
    EXPECT_TRUE(Has(picture, "avg_frame_rate=" + rate)) << picture;
    // Every frame's time in the video, from the range's first frame on.
    const std::string times = ReadCommand(
        "ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time -of "
        "csv=p=0 '" +
        video + "'");
    std::istringstream lines(times);
    std::vector<double> seen;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) seen.push_back(std::stod(line));  // side data makes empty lines
    }
    ASSERT_EQ(static_cast<long long>(seen.size()), c.frameCount) << times;
    const double start = seen.front();
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_NEAR(seen[i] - start, static_cast<double>(i) * c.den / c.num, 1e-6) << "frame " << i;
    }
  }
}

// Each party's profile as ffprobe reads it back; what is given explicitly wins.
TEST_F(Capture, TargetsGiveTheProfileLevelRateAndSoundThePartiesAskFor) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> picture;  // ffprobe's fields
    double minKbits;                   // the video's bit rate at least, 0: any
  };
  const Case cases[] = {
      {{"--target", "assembly"},
       {"profile=Main", "level=41", "width=1920", "height=1080", "r_frame_rate=30/1"},
       6000},
      {{"--target", "assembly", "--size", "1280x720"},
       {"profile=Main", "level=41", "width=1280", "height=720", "r_frame_rate=30/1"},
       3000},
      {{"--target", "revision", "--size", "320x180", "--crf", "30"},
       {"profile=High", "level=42", "width=320", "height=180", "r_frame_rate=60/1"},
       0},
      {{"--target=revision", "--size", "320x180", "--fps", "60000/1001"},
       {"profile=High", "level=42", "r_frame_rate=60000/1001"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1] + (c.arguments.size() > 2 ? " " + c.arguments[3] : ""));
    const std::string video = MakeTempFolder() + "/show.mp4";
    std::vector<std::string> arguments{"--music", Music(), "--from",  "20",
                                       "--to",    "20.5",  "--video", video};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto run = RunCapture(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string picture = Probe(video, "v:0");
    for (const std::string& entry : c.picture) EXPECT_TRUE(Has(picture, entry)) << entry << picture;
    if (c.minKbits > 0) {
      EXPECT_GE(ProbeNumber(picture, "bit_rate"), c.minKbits * 1000) << picture;
    }
    const std::string sound = Probe(video, "a:0");
    for (const char* entry : {"codec_name=aac", "profile=LC", "sample_rate=48000", "channels=2"}) {
      EXPECT_TRUE(Has(sound, entry)) << entry << sound;
    }
    EXPECT_GE(ProbeNumber(sound, "bit_rate"), 128000) << sound;
  }
}

TEST_F(Capture, PresetAndCrfReachTheEncoder) {
  struct Case {
    std::vector<std::string> arguments;
    const char* settings;  // as x264 records them in the stream
  };
  const Case cases[] = {
      {{}, "crf=18.0"},
      {{"--crf", "30"}, "crf=30.0"},
      {{"--crf", "22.5", "--preset", "ultrafast"}, "crf=22.5"},
  };
  for (const Case& c : cases) {
    const std::string video = MakeTempFolder() + "/show.mp4";
    std::vector<std::string> arguments{"--music", Music(), "--size", "32x24",   "--fps",
                                       "5",       "--to",  "1",      "--video", video};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto run = RunCapture(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string bytes = capture_test::ReadFile(video);
    EXPECT_NE(bytes.find(c.settings), std::string::npos) << c.settings;
    // ultrafast turns CABAC off; the others keep it.
    const bool ultrafast = c.arguments.size() > 2;
    EXPECT_NE(bytes.find(ultrafast ? "cabac=0" : "cabac=1"), std::string::npos) << c.settings;
  }
}

TEST_F(Capture, BadArgumentsAreRefusedWithAClearMessage) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const std::string png = out + "/frames";
  const Case cases[] = {
      {{"--png", png, "--size", "0x600"}, "--size '0x600'"},
      {{"--png", png, "--size", "800"}, "--size '800'"},
      {{"--png", png, "--size", "800x600x2"}, "--size '800x600x2'"},
      {{"--png", png, "--fps", "0"}, "--fps '0'"},
      {{"--png", png, "--fps", "29.97"}, "--fps '29.97'"},
      {{"--png", png, "--fps", "1/2"}, "--fps '1/2'"},
      {{"--png", png, "--fps", "60000/0"}, "--fps '60000/0'"},
      {{"--png", png, "--fps", "30000/1001/2"}, "--fps '30000/1001/2'"},
      {{"--video", out + "/a.mp4", "--target", "party"}, "known: assembly, revision"},
      {{"--png", png, "--target", "assembly"}, "--target sets the video"},
      {{"--video", out + "/a.mp4", "--target", "assembly", "--fps", "60"}, "level 4.1"},
      {{"--video", out + "/a.mp4", "--target", "revision", "--size", "2560x1440"}, "level 4.2"},
      {{"--png", png, "--from", "-1"}, "--from '-1'"},
      {{"--png", png, "--to", "soon"}, "--to 'soon'"},
      {{"--png", png, "--from", "5", "--to", "3"}, "--to must lie after --from"},
      {{"--png", png, "--from", "5", "--to", "5"}, "--to must lie after --from"},
      {{"--png", png, "--stills", "1,,2"}, "--stills '1,,2'"},
      {{"--png", png, "--stills", "-0"}, "--stills '-0'"},
      {{"--png", png, "--stills", " 5"}, "--stills ' 5'"},
      {{"--png", png, "--stills", "5 "}, "--stills '5 '"},
      {{"--png", png, "--stills", "0x10"}, "--stills '0x10'"},
      {{"--png", png, "--from", "1e1"}, "--from '1e1'"},
      {{"--png", png, "--to", "+3"}, "--to '+3'"},
      {{"--stills", "1"}, "--png"},
      {{"--png", png, "--stills", "1", "--from", "2"}, "--stills takes no --from"},
      {{"--png", png, "--stills", "1", "--video", out + "/a.mp4"}, "do not go together"},
      {{}, "nothing to write"},
      {{"--png", png, "--fps"}, "--fps needs a value"},
      {{"--png", png, "--speed", "2"}, "unknown option '--speed'"},
      {{"--video", out + "/a.mp4", "--preset", "quick"}, "--preset 'quick'"},
      {{"--video", out + "/a.mp4", "--crf", "52"}, "--crf '52'"},
      {{"--video", out + "/a.mp4", "--crf", "1e1"}, "--crf '1e1'"},
      {{"--video", out + "/a.mp4", "--crf", "-1"}, "--crf '-1'"},
      {{"--png", png, "--crf", "20"}, "give --video"},
      {{"--png", png, "frames"}, "unexpected argument 'frames'"},
      {{"--flash"}, "--flash needs a file name"},
      {{"--png", png, "--stills", "1", "--flash", out + "/f.tsv"}, "--stills and --flash"},
  };
  for (const Case& c : cases) {
    const auto run = RunCapture(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(png));
}

TEST_F(Capture, HelpNamesEveryOption) {
  const auto run = RunCapture({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* option :
       {"--size", "--fps", "--from", "--to", "--png", "--video", "--preset", "--crf", "--target",
        "assembly", "revision", "60000/1001", "--stills", "--flash", "--music"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

TEST_F(Capture, FailuresLeaveNothingBehind) {
  // An ffmpeg that takes a little input and then gives up, as one would on a full disk.
  const std::string fakeBin = out + "/bin";
  fs::create_directories(fakeBin);
  {
    std::ofstream script(fakeBin + "/ffmpeg");
    script << "#!/bin/sh\nhead -c 20000 >/dev/null\nexit 1\n";
  }
  fs::permissions(fakeBin + "/ffmpeg", fs::perms::owner_all);
  std::ofstream(out + "/plain-file") << "not a folder";
  // Names a video must not replace (a FIFO stands for any special file: a device would
  // be at stake if the check ever failed), and a folder in the way of a frame.
  ASSERT_EQ(mkfifo((out + "/fifo.mp4").c_str(), 0644), 0);
  std::ofstream(out + "/read-only.mp4") << "kept";
  fs::permissions(out + "/read-only.mp4", fs::perms::owner_read);
  fs::create_directories(out + "/taken/000015.png");
  // A frame's name taken by a read-only file: frames follow the video's rule.
  fs::create_directories(out + "/read-only-frames");
  std::ofstream(out + "/read-only-frames/000012.png") << "kept";
  fs::permissions(out + "/read-only-frames/000012.png", fs::perms::owner_read);
  // A folder of frames the video is named into.
  fs::create_directories(out + "/among");
  // The music the capture reads, under other names: a symbolic link and a hard link to
  // it, a copy named like a frame, and a hard link among frames.
  const std::string music = out + "/music.ogg";
  fs::copy_file(Music(), music);
  fs::create_symlink(music, out + "/music-link.ogg");
  fs::create_hard_link(music, out + "/music-hard.ogg");
  fs::create_directories(out + "/music-among");
  fs::copy_file(Music(), out + "/music-among/000011.png");
  fs::create_symlink(out + "/music-among/000011.png", out + "/frame-link.ogg");
  fs::create_directories(out + "/music-linked-among");
  fs::create_hard_link(music, out + "/music-linked-among/000013.png");
  // An earlier table, which a failed run keeps.
  std::ofstream(out + "/kept.tsv") << "the earlier table";

  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int exitCode;
    std::string message;
  };
  const std::string folder = out + "/outputs";
  const Case cases[] = {
      {"PNG folder under a file", {"--png", out + "/plain-file/frames"}, {}, 1, "plain-file"},
      {"video in a missing folder",
       {"--video", out + "/missing/show.mp4"},
       {},
       1,
       "cannot write the video"},
      {"no ffmpeg",
       {"--video", folder + "/show.mp4", "--png", folder + "/frames"},
       {"PATH="},
       1,
       "ffmpeg is not on the PATH"},
      {"ffmpeg gives up",
       {"--video", folder + "/show.mp4", "--png", folder + "/frames"},
       {"PATH=" + fakeBin},
       1,
       "ffmpeg"},
      {"missing music",
       {"--music", out + "/none.ogg", "--png", folder + "/frames"},
       {},
       1,
       "cannot read the music file"},
      {"video over a FIFO", {"--video", out + "/fifo.mp4"}, {}, 1, "not a regular file"},
      {"video over a read-only file", {"--video", out + "/read-only.mp4"}, {}, 1, "read-only"},
      {"a folder named like a frame",
       {"--png", out + "/taken"},
       {},
       1,
       "'" + out + "/taken/000015.png'"},
      {"ffmpeg gives up, PNG folders made",
       {"--video", folder + "/show.mp4", "--png", folder + "/new/a/frames"},
       {"PATH=" + fakeBin},
       1,
       "ffmpeg"},
      {"a read-only file named like a frame",
       {"--png", out + "/read-only-frames"},
       {},
       1,
       "'" + out + "/read-only-frames/000012.png' is read-only"},
      {"the video named like a frame of the PNG folder",
       {"--png", out + "/among", "--video", out + "/among/000012.png"},
       {},
       2,
       "the video '" + out + "/among/000012.png' is also the name of a frame"},
      {"the video named like a frame, through another path",
       {"--png", out + "/among", "--video", out + "/among/../among/./000015.png"},
       {},
       2,
       "is also the name of a frame"},
      {"the flash table named like a frame",
       {"--png", out + "/among", "--flash", out + "/among/000014.png"},
       {},
       2,
       "the flash table '" + out + "/among/000014.png' is also the name of a frame"},
      {"the flash table over the music",
       {"--music", music, "--flash", music},
       {},
       2,
       "the flash table '" + music + "' is the music '" + music + "'"},
      {"the video over the music, spelled another way",
       {"--music", music, "--video", out + "/./among/../music.ogg"},
       {},
       2,
       "the video '" + out + "/./among/../music.ogg' is the music"},
      {"the video over a hard link of the music",
       {"--music", out + "/music-hard.ogg", "--video", music},
       {},
       2,
       "the video '" + music + "' is the music '" + out + "/music-hard.ogg'"},
      {"the flash table over the music read through a symbolic link",
       {"--music", out + "/music-link.ogg", "--flash", music},
       {},
       2,
       "the flash table '" + music + "' is the music"},
      {"the flash table and the video one file",
       {"--video", folder + "/show.mp4", "--flash", folder + "/./show.mp4"},
       {},
       2,
       "the flash table '" + folder + "/./show.mp4' is the video '" + folder + "/show.mp4'"},
      {"the music named like a frame",
       {"--music", out + "/music-among/000011.png", "--png", out + "/music-among"},
       {},
       2,
       "the music '" + out + "/music-among/000011.png' is also the name of a frame"},
      {"the music hard-linked as a frame",
       {"--music", music, "--png", out + "/music-linked-among"},
       {},
       2,
       "the music '" + music + "' is also the frame '" + out + "/music-linked-among/000013.png'"},
      {"the music read through a symbolic link to a frame",
       {"--music", out + "/frame-link.ogg", "--png", out + "/music-among"},
       {},
       2,
       "the music '" + out + "/frame-link.ogg' is also the name of a frame"},
      // Found before the first frame: a day of frames at 1000 fps would take days.
      {"a flash table in a missing folder",
       {"--fps", "1000", "--to", "86400", "--png", folder + "/frames", "--flash",
        out + "/missing/t.tsv"},
       {},
       1,
       "cannot write the flash table '" + out + "/missing/t.tsv'"},
      {"ffmpeg gives up, with a flash table",
       {"--video", folder + "/show.mp4", "--flash", out + "/kept.tsv"},
       {"PATH=" + fakeBin},
       1,
       "ffmpeg"},
  };
  for (const Case& c : cases) {
    fs::create_directories(folder);
    std::vector<std::string> arguments{"--music", Music(),  "--size", "32x24", "--fps",
                                       "10",      "--from", "1",      "--to",  "3"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto run = RunCapture(arguments, c.environment);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_TRUE(ListFolder(folder).empty())
        << c.what << ": " << testing::PrintToString(ListFolder(folder));
    EXPECT_FALSE(fs::exists(out + "/missing")) << c.what;
    EXPECT_EQ(ListFolder(out + "/plain-file"), std::vector<std::string>{}) << c.what;
  }
  struct stat info {};
  EXPECT_TRUE(stat((out + "/fifo.mp4").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
  EXPECT_EQ(capture_test::ReadFile(out + "/read-only.mp4"), "kept");
  EXPECT_EQ(ListFolder(out + "/taken"), std::vector<std::string>{"000015.png"});
  EXPECT_EQ(ListFolder(out + "/read-only-frames"), std::vector<std::string>{"000012.png"});
  EXPECT_EQ(capture_test::ReadFile(out + "/read-only-frames/000012.png"), "kept");
  EXPECT_EQ(ListFolder(out + "/among"), std::vector<std::string>{});
  EXPECT_EQ(capture_test::ReadFile(music), capture_test::ReadFile(Music()));
  EXPECT_EQ(ListFolder(out + "/music-among"), std::vector<std::string>{"000011.png"});
  EXPECT_EQ(capture_test::ReadFile(out + "/music-among/000011.png"),
            capture_test::ReadFile(Music()));
  EXPECT_EQ(capture_test::ReadFile(out + "/kept.tsv"), "the earlier table");
}

// What changes under the capture's names while it draws: the flash table's name turned
// into a symbolic link or a pipe is neither written through nor waited on; a video that
// can no longer go in place keeps the earlier table too; music cut short fails the run,
// a screening with it.
TEST_F(Capture, NamesAndMusicChangedMidRunKeepEveryEarlierFileAndAreNoPass) {
  enum class Change { kTableToLink, kTableToPipe, kVideoReadOnly, kMusicCut };
  struct Case {
    const char* what;
    Change change;
    bool video;
    const char* message;
  };
  const Case cases[] = {
      {"the table's name turned into a symbolic link", Change::kTableToLink, false,
       "a symbolic link"},
      {"the table's name turned into a pipe", Change::kTableToPipe, false, "a device, pipe"},
      {"the video's name made read-only", Change::kVideoReadOnly, true, "everything is as it was"},
      {"the music cut short", Change::kMusicCut, false, "the screening is no pass"},
  };
  for (const Case& c : cases) {
    const std::string folder = MakeTempFolder();
    const std::string music = folder + "/music.ogg";
    fs::copy_file(Music(), music);
    const std::string table = folder + "/flashes.tsv";
    std::ofstream(table) << "the earlier table";
    std::ofstream(folder + "/target") << "not to be written";
    // 600 frames: long enough to change a name after the 30th, short enough for the
    // sanitized pass.
    std::vector<std::string> arguments{"--music", music,  "--size", "160x120", "--fps",
                                       "30",      "--to", "20",     "--png",   folder + "/frames",
                                       "--flash", table};
    if (c.video) arguments.insert(arguments.end(), {"--video", folder + "/show.mp4"});
    const pid_t child = capture_test::StartCapture(arguments, folder + "/../err");
    ASSERT_GT(child, 0);
    const std::string staging = folder + "/frames/.kv2005-capture-" + std::to_string(child);
    ASSERT_TRUE(
        WaitUntil([&] { return fs::exists(staging + "/000030.png"); }, std::chrono::seconds(60)))
        << c.what;
    switch (c.change) {
      case Change::kTableToLink:
        fs::remove(table);
        fs::create_symlink(folder + "/target", table);
        break;
      case Change::kTableToPipe:
        fs::remove(table);
        ASSERT_EQ(mkfifo(table.c_str(), 0644), 0);
        break;
      case Change::kVideoReadOnly:
        std::ofstream(folder + "/show.mp4") << "kept";
        fs::permissions(folder + "/show.mp4", fs::perms::owner_read);
        break;
      case Change::kMusicCut:
        fs::resize_file(music, fs::file_size(music) / 3);
        break;
    }
    EXPECT_EQ(ExitWithin(child, std::chrono::seconds(100)), 1) << c.what;
    const std::string err = capture_test::ReadFile(folder + "/../err");
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(capture_test::ReadFile(folder + "/target"), "not to be written") << c.what;
    struct stat info {};
    ASSERT_EQ(lstat(table.c_str(), &info), 0) << c.what;
    if (c.change == Change::kTableToLink) {
      EXPECT_TRUE(S_ISLNK(info.st_mode)) << c.what;
    } else if (c.change == Change::kTableToPipe) {
      EXPECT_TRUE(S_ISFIFO(info.st_mode)) << c.what;
    } else {
      EXPECT_EQ(capture_test::ReadFile(table), "the earlier table") << c.what;
    }
    // Nothing of the run's own is left: no frames, no staging.
    std::vector<std::string> expected{"flashes.tsv", "music.ogg", "target"};
    if (c.video) expected.push_back("show.mp4");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(folder), expected) << c.what;
  }
}

// Each finds the missing folders made or being made by the other: a folder that is
// there is all either needs.
TEST_F(Capture, CapturesMakingTheSameMissingFolderAtOnceBothSucceed) {
  const std::string folder = out + "/shared/by/two";
  std::vector<pid_t> children;
  for (const char* name : {"/err-a", "/err-b"}) {
    children.push_back(capture_test::StartCapture(
        {"--music", Music(), "--size", "16x12", "--fps", "5", "--to", "1", "--png", folder},
        out + name));
  }
  EXPECT_EQ(capture_test::WaitForExit(children[0]), 0) << capture_test::ReadFile(out + "/err-a");
  EXPECT_EQ(capture_test::WaitForExit(children[1]), 0) << capture_test::ReadFile(out + "/err-b");
  EXPECT_EQ(ListFolder(folder), FrameNames(0, 5));
}

TEST_F(Capture, InterruptedCaptureKeepsNothingButWhatWasThere) {
  const std::string folder = out + "/frames";
  fs::create_directories(folder);
  std::ofstream(folder + "/notes.txt") << "kept";
  const pid_t child = capture_test::StartCapture(
      {"--music", Music(), "--size", "160x120", "--fps", "60", "--to", "40", "--png", folder},
      out + "/err");
  ASSERT_GT(child, 0);
  // Wait until frames are being written into the staging folder.
  bool writing = false;
  for (int i = 0; i < 600 && !writing; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const std::string& name : ListFolder(folder)) {
      for (const std::string& inner : ListFolder(folder + "/" + name)) {
        if (name.starts_with(".") && inner.ends_with(".png")) writing = true;
      }
    }
  }
  EXPECT_TRUE(writing);
  kill(child, SIGTERM);
  EXPECT_EQ(capture_test::WaitForExit(child), 130) << capture_test::ReadFile(out + "/err");
  EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"notes.txt"});
}

// A stop that comes once the frames have begun to move into place is too late to take
// them back: the moves go on to the end, and the message says what was kept.
TEST_F(Capture, StopWhileTheFramesMoveInKeepsThemAllAndSaysSo) {
  const std::string folder = out + "/frames";
  fs::create_directories(folder);
  // Many small frames, each replacing one of an earlier run: their moves take long
  // enough for the signal to land among them.
  const std::vector<std::string> names = FrameNames(0, 1000);
  for (const std::string& name : names) std::ofstream(folder + "/" + name) << "earlier";
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO), 0);
  const pid_t child = capture_test::StartCapture(
      {"--music", Music(), "--size", "8x6", "--fps", "100", "--to", "10", "--png", folder},
      out + "/err");
  ASSERT_GT(child, 0);
  pollfd moved{watch, POLLIN, 0};
  ASSERT_EQ(poll(&moved, 1, 100000), 1) << capture_test::ReadFile(out + "/err");
  kill(child, SIGINT);
  close(watch);
  EXPECT_EQ(ExitWithin(child, std::chrono::seconds(30)), 130);
  const std::string err = capture_test::ReadFile(out + "/err");
  EXPECT_EQ(err.find("nothing was kept"), std::string::npos) << err;
  EXPECT_NE(err.find("everything was kept: 1000 frames in '" + folder + "'"), std::string::npos)
      << err;
  EXPECT_EQ(ListFolder(folder), names);
  for (const std::string& name : names) {
    RgbImage frame;
    ASSERT_TRUE(ReadPng(folder + "/" + name, frame)) << name;
  }
}

// Two users share a folder with the sticky bit (mode 1777, as /tmp): a user's frames
// 000000-000003 and another user's 000004. The first user captures 0-0.5 s again and
// cannot replace 000004: the run fails, and every earlier frame and the earlier video
// stay as they were. A 000004 the first user may not write is refused before any frame
// is drawn; one anybody may write is still the other user's, and the sticky bit refuses
// its move only when the frames go in place, after others have moved.
TEST_F(Capture, FailedRunInASharedStickyFolderLeavesEveryEarlierFrameAndTheVideo) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to two users needs root";
  constexpr uid_t kUser = 65534;  // nobody runs the capture
  constexpr uid_t kOther = 4242;  // owns 000004; no account needed
  char pattern[] = "/tmp/kv2005-sticky-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string base = pattern;
  ASSERT_EQ(chmod(base.c_str(), 0755), 0);
  fs::copy_file(Music(), base + "/kick.ogg");
  ASSERT_EQ(chmod((base + "/kick.ogg").c_str(), 0644), 0);
  const auto give = [](const std::string& path, const std::string& text, uid_t owner) {
    std::ofstream(path) << text;
    EXPECT_EQ(chown(path.c_str(), owner, owner), 0) << path;
  };
  struct Case {
    const char* what;
    bool video;
    mode_t otherMode;
    const char* message;
  };
  const Case cases[] = {
      {"frames over a file of another user's", false, 0644, "is not writable by this user"},
      {"frames and a video over a file of another user's", true, 0644,
       "is not writable by this user"},
      {"frames over a file anybody may write", false, 0666, "Operation not permitted"},
      {"frames and a video over a file anybody may write", true, 0666, "Operation not permitted"},
  };
  for (const Case& c : cases) {
    const std::string shared = base + "/shared-" + std::to_string(&c - cases);
    const std::string videos = base + "/videos-" + std::to_string(&c - cases);
    fs::create_directories(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    for (int n = 0; n < 4; ++n) give(shared + "/" + FrameName(n), "earlier " + FrameName(n), kUser);
    give(shared + "/000004.png", "the other user's", kOther);
    ASSERT_EQ(chmod((shared + "/000004.png").c_str(), c.otherMode), 0);
    fs::create_directories(videos);
    ASSERT_EQ(chown(videos.c_str(), kUser, kUser), 0);
    give(videos + "/show.mp4", "earlier video", kUser);

    std::vector<std::string> arguments{"--reuid=65534",
                                       "--regid=65534",
                                       "--clear-groups",
                                       "--",
                                       capture_test::CaptureProgram(),
                                       "--music",
                                       base + "/kick.ogg",
                                       "--size",
                                       "16x12",
                                       "--fps",
                                       "10",
                                       "--to",
                                       "0.5",
                                       "--png",
                                       shared};
    if (c.video) arguments.insert(arguments.end(), {"--video", videos + "/show.mp4"});
    const auto run = capture_test::RunCaptureProgram("/usr/bin/setpriv", arguments);
    EXPECT_EQ(run.exitCode, 1) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find("'" + shared + "/000004.png'"), std::string::npos) << c.what << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << run.err;
    EXPECT_EQ(ListFolder(shared), FrameNames(0, 5)) << c.what;
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(capture_test::ReadFile(shared + "/" + FrameName(n)), "earlier " + FrameName(n))
          << c.what;
    }
    EXPECT_EQ(capture_test::ReadFile(shared + "/000004.png"), "the other user's") << c.what;
    EXPECT_EQ(ListFolder(videos), std::vector<std::string>{"show.mp4"}) << c.what;
    EXPECT_EQ(capture_test::ReadFile(videos + "/show.mp4"), "earlier video") << c.what;
  }
  std::error_code code;
  fs::remove_all(base, code);
}

TEST(PngFile, AFullDiskIsOneMessageOfOursAndNothingFromLibpng) {
  // /dev/full takes the open and fails every write with ENOSPC, as a full disk does.
  const RgbImage image{64, 48, std::vector<uint8_t>(64 * 48 * 3, 200)};
  const std::string printed = MakeTempFolder() + "/stderr";
  fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int file = open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  std::string error;
  const bool written = capture::WritePng("/dev/full", image, 1, error);
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(file);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, strerror(ENOSPC));
  EXPECT_EQ(capture_test::ReadFile(printed), "");
}

TEST_F(Capture, HostileMusicFilesCannotPlanAbsurdRanges) {
  // A short track whose last page claims 2^62 samples, and one whose header claims
  // 1 Hz: believed, either would plan a capture of years and stage music until the
  // disk is full.
  const std::string forged = out + "/forged.ogg";
  ASSERT_TRUE(capture_test::WriteKickTrack(forged, 2.0));
  ASSERT_TRUE(capture_test::ForgeLastGranule(forged, uint64_t{1} << 62));
  ASSERT_GT(ProbeNumber(ProbeMusic(forged), "duration"), 1e12) << "the forged length shows";
  // Its last page backdated to 1 s: the capture goes as far as the decoded audio, as
  // the live show plays it.
  const std::string backdated = out + "/backdated.ogg";
  ASSERT_TRUE(capture_test::WriteKickTrack(backdated, 2.0));
  ASSERT_TRUE(capture_test::ForgeLastGranule(backdated, 44100));
  // A page of some other stream after 64 MB of zeros, as a disk image may hold.
  const std::string foreign = out + "/foreign.ogg";
  ASSERT_TRUE(capture_test::WriteKickTrack(foreign, 2.0));
  ASSERT_TRUE(capture_test::AppendForeignPageAfterZeros(foreign, uint64_t{64} << 20));
  const std::string slow = out + "/one-hertz.ogg";
  ASSERT_TRUE(capture_test::WriteKickTrack(slow, 2.0));
  ASSERT_TRUE(capture_test::ForgeSampleRate(slow, 1));
  ASSERT_EQ(ProbeNumber(ProbeMusic(slow), "sample_rate"), 1.0);

  struct Case {
    const char* what;
    std::string music;
    bool video;
    int exitCode;
    const char* message;
  };
  const Case cases[] = {
      {"forged length, frames", forged, false, 0, " frames at 16x12"},
      {"forged length, video", forged, true, 0, " frames at 16x12"},
      {"backdated length, frames", backdated, false, 0, " frames at 16x12"},
      {"backdated length, video", backdated, true, 0, " frames at 16x12"},
      {"another stream after zeros, video", foreign, true, 0, " frames at 16x12"},
      {"1 Hz header, frames", slow, false, 1, "not supported"},
      {"1 Hz header, video", slow, true, 1, "not supported"},
  };
  for (const Case& c : cases) {
    const std::string folder = MakeTempFolder();
    std::vector<std::string> arguments{"--music", c.music, "--size", "16x12", "--fps", "3"};
    if (c.video) {
      arguments.insert(arguments.end(), {"--video", folder + "/show.mp4"});
    } else {
      arguments.insert(arguments.end(), {"--png", folder + "/frames"});
    }
    const auto run = RunCapture(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    if (c.exitCode != 0) {
      EXPECT_TRUE(ListFolder(folder).empty()) << c.what;
      continue;
    }
    // The decoder keeps the last block whole when the file's length cannot be
    // believed: the range ends 10 s after the decoded 2 s and a fraction of a block.
    long long frames = 0;
    if (c.video) {
      EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"show.mp4"}) << c.what;
      frames =
          static_cast<long long>(ProbeNumber(Probe(folder + "/show.mp4", "v:0"), "nb_read_frames"));
      // Music as far as the range goes, silence made by ffmpeg after the decoded end.
      EXPECT_NEAR(ProbeNumber(Probe(folder + "/show.mp4", "a:0"), "duration"),
                  static_cast<double>(frames) / 3.0, 0.05);
    } else {
      frames = static_cast<long long>(ListFolder(folder + "/frames").size());
      EXPECT_EQ(ListFolder(folder + "/frames"), FrameNames(0, frames)) << c.what;
    }
    EXPECT_GE(frames, 36) << c.what;
    EXPECT_LE(frames, 38) << c.what;
  }
}

TEST_F(Capture, StagingLeftByDeadCapturesIsRemovedAndOnlyThat) {
  const std::string folder = out + "/outputs";
  fs::create_directories(folder);
  const std::string dead = std::to_string(DeadPid());
  const std::string alive = std::to_string(getpid());
  // Our staging folders, of captures that were killed: their lock files are left
  // behind, held by nobody.
  const std::vector<std::string> staleFolders{".kv2005-capture-" + dead,
                                              ".kv2005-capture-" + dead + "-video",
                                              ".kv2005-capture-" + dead + "-flash"};
  // A capture in another PID namespace (a container sharing the folder) has a process id
  // that is free here; its lock, held, tells it is alive.
  const std::string otherNamespace = ".kv2005-capture-" + std::to_string(DeadPid()) + "-video";
  // A user's files, whatever they look like, and staging of captures still running.
  const std::vector<std::string> keptFiles{
      ".show.mp4.partial-" + dead,  // named as staging files once were
      ".show.mp4.audio-" + dead,
      ".thesis.partial-999999",
      ".kv2005-capture-" + std::to_string(DeadPid()),  // a file, where ours is a folder
      "notes.txt",
  };
  const std::vector<std::string> keptFolders{
      ".kv2005-capture-" + alive + "-video",  // a capture still running
      ".kv2005-capture-99999999",             // no process can have that number
      ".kv2005-capture-" + dead + "-videos",
      "kv2005-capture-" + dead,  // not hidden: not one of ours
      otherNamespace,
      // No lock file: a capture making its folder this very moment, or one of another
      // version; nothing tells it is stale.
      ".kv2005-capture-" + std::to_string(DeadPid()),
  };
  for (const std::string& name : staleFolders) {
    fs::create_directories(folder + "/" + name + "/inner");
    std::ofstream(folder + "/" + name + "/000001.png") << "x";
    std::ofstream(folder + "/" + name + "/.lock");
  }
  for (const std::string& name : keptFiles) std::ofstream(folder + "/" + name) << "kept";
  for (const std::string& name : keptFolders) fs::create_directories(folder + "/" + name);
  const int held = HoldLock(folder + "/" + otherNamespace + "/.lock");
  ASSERT_GE(held, 0);
  fs::create_directories(folder + "/frames/.kv2005-capture-" + dead);
  std::ofstream(folder + "/frames/.kv2005-capture-" + dead + "/.lock");
  fs::create_directories(folder + "/frames/.kv2005-capture-" + alive);
  const int heldInFrames = HoldLock(folder + "/frames/.kv2005-capture-" + alive + "/.lock");
  ASSERT_GE(heldInFrames, 0);
  // A staging name one folder down from the output is not looked at.
  fs::create_directories(folder + "/sub/.kv2005-capture-" + dead);

  const auto run =
      RunCapture({"--music", Music(), "--size", "16x12", "--fps", "5", "--from", "1", "--to", "2",
                  "--video", folder + "/show.mp4", "--png", folder + "/frames"});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::vector<std::string> expected = keptFiles;
  expected.insert(expected.end(), keptFolders.begin(), keptFolders.end());
  expected.insert(expected.end(), {"frames", "show.mp4", "sub"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListFolder(folder), expected);
  std::vector<std::string> frames = FrameNames(5, 5);
  frames.insert(frames.begin(), ".kv2005-capture-" + alive);
  EXPECT_EQ(ListFolder(folder + "/frames"), frames);
  EXPECT_EQ(ListFolder(folder + "/sub"), std::vector<std::string>{".kv2005-capture-" + dead});
  EXPECT_EQ(ListFolder(folder + "/" + otherNamespace), std::vector<std::string>{".lock"});
  close(held);
  close(heldInFrames);
}

TEST_F(Capture, StopSignalsEndALongCapturePromptlyAndLeaveNothing) {
  enum class Moment { kAtOnce, kStartingUp, kEncoding, kEncoderStuck };
  // An ffmpeg whose child holds the frame pipe open and never reads it; in its own
  // session, the child is out of reach of anything sent to the encoder's group.
  enum class Encoder { kReal, kChildStopsReading, kChildInItsOwnSession };
  struct Case {
    const char* what;
    int signal;
    Moment moment;
    Encoder encoder;
    // A day of frames at 1000 fps, PNG only: the names of 86.4 million frames are
    // neither listed nor checked one by one before the first is drawn.
    bool dayLong = false;
  };
  const Case cases[] = {
      {"SIGINT on a day-long range at 1000 fps", SIGINT, Moment::kStartingUp, Encoder::kReal, true},
      {"SIGTERM at once", SIGTERM, Moment::kAtOnce, Encoder::kReal},
      {"SIGTERM while starting up", SIGTERM, Moment::kStartingUp, Encoder::kReal},
      {"SIGINT while encoding", SIGINT, Moment::kEncoding, Encoder::kReal},
      {"SIGTERM while encoding", SIGTERM, Moment::kEncoding, Encoder::kReal},
      {"SIGINT, the encoder's child stops reading", SIGINT, Moment::kEncoderStuck,
       Encoder::kChildStopsReading},
      {"SIGINT, the encoder's child in its own session", SIGINT, Moment::kEncoderStuck,
       Encoder::kChildInItsOwnSession},
  };
  for (const Case& c : cases) {
    const std::string folder = MakeTempFolder();
    std::ofstream(folder + "/notes.txt") << "kept";
    std::vector<std::string> environment;
    const std::string sleeperPid = folder + "/../sleeper-" + std::to_string(&c - cases);
    if (c.encoder != Encoder::kReal) {
      const std::string bin = folder + "/../bin-" + std::to_string(&c - cases);
      fs::create_directories(bin);
      const char* detach = c.encoder == Encoder::kChildInItsOwnSession ? "setsid " : "";
      std::ofstream(bin + "/ffmpeg")
          << "#!/bin/sh\nexec 3<&0\n"
          << detach << "sh -c 'echo $$ >\"" << sleeperPid << "\"; exec sleep 600' <&3 &\nwait\n";
      fs::permissions(bin + "/ffmpeg", fs::perms::owner_all);
      environment.push_back("PATH=" + bin + ":" + getenv("PATH"));
    }
    const std::vector<std::string> arguments =
        c.dayLong ? std::vector<std::string>{"--music", Music(),
                                             "--size",  "32x24",
                                             "--fps",   "1000",
                                             "--to",    "86400",
                                             "--png",   folder + "/new/a/frames"}
                  : std::vector<std::string>{"--music", Music(),
                                             "--size",  "320x240",
                                             "--fps",   "60",
                                             "--to",    "40",
                                             "--video", folder + "/show.mp4",
                                             "--png",   folder + "/new/a/frames"};
    const pid_t child = capture_test::StartCapture(
        arguments, folder + "/../err-" + std::to_string(c.signal), environment);
    ASSERT_GT(child, 0);
    // The PNG staging folder is made first (with the folders above it), before the music
    // is staged and the scenes are loaded; the video's file grows once ffmpeg has frames.
    const std::string staging = folder + "/new/a/frames/.kv2005-capture-" + std::to_string(child);
    const std::string partial =
        folder + "/.kv2005-capture-" + std::to_string(child) + "-video/video.mp4.partial";
    if (c.moment == Moment::kStartingUp) {
      ASSERT_TRUE(WaitUntil([&] { return fs::exists(staging); }, std::chrono::seconds(60)))
          << c.what;
      // Past the checks of the names, among the frames.
      if (c.dayLong) std::this_thread::sleep_for(std::chrono::seconds(2));
    } else if (c.moment == Moment::kEncoding) {
      ASSERT_TRUE(WaitUntil(
          [&] {
            std::error_code code;
            return fs::file_size(partial, code) > 0 && !code;
          },
          std::chrono::seconds(60)))
          << c.what;
    } else if (c.moment == Moment::kEncoderStuck) {
      ASSERT_TRUE(WaitUntil([&] { return !capture_test::ReadFile(sleeperPid).empty(); },
                            std::chrono::seconds(60)))
          << c.what;
      // Long enough for the frames to fill the pipe and block a writer.
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const std::vector<pid_t> encoders = ChildrenOf(child);
    const auto sent = std::chrono::steady_clock::now();
    kill(child, c.signal);
    const int exitCode = ExitWithin(child, std::chrono::seconds(10));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    // At once, the signal may come before the program has installed its handlers,
    // and then ends it by default before it has written anything.
    if (c.moment != Moment::kAtOnce || exitCode != 128 + c.signal) {
      EXPECT_EQ(exitCode, 130) << c.what;
    }
    // A second is the promise; the margin is for a loaded machine. Whatever the encoder's
    // children do, ten seconds are.
    EXPECT_LT(seconds, c.encoder == Encoder::kReal ? 3.0 : 10.0) << c.what;
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"notes.txt"}) << c.what;
    for (const pid_t encoder : encoders) EXPECT_FALSE(Running(encoder)) << c.what;
    if (c.encoder != Encoder::kReal) {
      const pid_t sleeper = std::atoi(capture_test::ReadFile(sleeperPid).c_str());
      ASSERT_GT(sleeper, 0) << c.what;
      // The encoder's group goes with it; a child that left the group is not waited for.
      if (c.encoder == Encoder::kChildStopsReading) {
        EXPECT_TRUE(WaitUntil([&] { return !Running(sleeper); }, std::chrono::seconds(2)))
            << c.what;
      }
      kill(sleeper, SIGKILL);
    }
  }
}

TEST_F(Capture, KilledCaptureTakesItsEncoderAlongAndTheNextRunClearsItsStaging) {
  const std::string folder = out + "/outputs";
  fs::create_directories(folder);
  const pid_t child =
      capture_test::StartCapture({"--music", Music(), "--size", "320x240", "--fps", "60", "--to",
                                  "40", "--video", folder + "/show.mp4"},
                                 out + "/err");
  ASSERT_GT(child, 0);
  const std::string partial =
      folder + "/.kv2005-capture-" + std::to_string(child) + "-video/video.mp4.partial";
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::error_code code;
        return fs::file_size(partial, code) > 0 && !code;
      },
      std::chrono::seconds(60)));
  const std::vector<pid_t> encoders = ChildrenOf(child);
  ASSERT_EQ(encoders.size(), 1u);
  kill(child, SIGKILL);
  EXPECT_EQ(capture_test::WaitForExit(child), 128 + SIGKILL);
  EXPECT_TRUE(WaitUntil([&] { return !Running(encoders.front()); }, std::chrono::seconds(5)))
      << "the encoder outlived the capture";
  EXPECT_EQ(ListFolder(folder),
            std::vector<std::string>{".kv2005-capture-" + std::to_string(child) + "-video"});

  const auto next = RunCapture({"--music", Music(), "--size", "16x12", "--fps", "5", "--from", "1",
                                "--to", "2", "--video", folder + "/next.mp4"});
  ASSERT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"next.mp4"});
}

}  // namespace
