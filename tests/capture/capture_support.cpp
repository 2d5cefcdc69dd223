// capture_support.cpp -- the test kick track (libvorbisenc) and child-process runs of
// the capture program.
#include "tests/capture/capture_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

namespace capture_test {

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
// Bin 1 of a 1024-point spectrum at 44100 Hz, the band the cube scene's probe reads.
constexpr double kKickHertz = 44100.0 / 1024.0;
constexpr double kBeatSeconds = 60.0 / 140.0;
constexpr double kKickDecaySeconds = 0.25;
constexpr double kKickAmplitude = 0.95;

// Each sample's time is folded onto the beat with fmod, so every beat restarts the sine at zero
// phase under a fresh decay. For example, 0.1 s after a beat the envelope is 0.95·exp(-0.4) ≈
// 0.64, and by the next beat 0.4286 s later it has fallen to about 0.17. The sample count
// truncates seconds × 44100.
std::vector<float> KickSamples(double seconds) {
  std::vector<float> samples(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double sinceBeat = std::fmod(t, kBeatSeconds);
    samples[i] = static_cast<float>(kKickAmplitude * std::exp(-sinceBeat / kKickDecaySeconds) *
                                    std::sin(2.0 * std::numbers::pi * kKickHertz * sinceBeat));
  }
  return samples;
}

// With flush true, ogg_stream_flush forces every pending packet out, even onto a short page, so
// the headers end up on their own pages ahead of the audio. With false, pageout emits only pages
// that are full. Each page is written as its header followed by its body.
void WritePages(ogg_stream_state& stream, std::ofstream& file, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
    file.write(reinterpret_cast<const char*>(page.header), page.header_len);
    file.write(reinterpret_cast<const char*>(page.body), page.body_len);
  }
}

// Takes every block the analysis has ready, analyses it, and passes it through the bitrate
// manager, moving each packet it releases into the Ogg stream. It must run after every
// vorbis_analysis_wrote, including the final end-of-stream one, or samples stay queued and never
// reach the file.
void DrainBlocks(vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream,
                 std::ofstream& file) {
  ogg_packet packet;
  while (vorbis_analysis_blockout(&dsp, &block) == 1) {
    vorbis_analysis(&block, nullptr);
    vorbis_bitrate_addblock(&block);
    while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
      ogg_stream_packetin(&stream, &packet);
      WritePages(stream, file, false);
    }
  }
}

// Builds the null-terminated argv that execv wants. The pointers point into the strings, so the
// strings must outlive the vector; here both live until execv.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: the environment changes, the output files, then the program.
[[noreturn]] void ExecCapture(const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment,
                              const std::string& outPath, const std::string& errPath) {
  // Each entry is split at its first '=', so "PATH=" sets PATH to an empty value.
  for (const std::string& entry : environment) {
    const size_t equals = entry.find('=');
    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Descriptors 1 and 2 now write into the files that the parent reads once the child has exited.
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  std::vector<std::string> argv{KV2005_CAPTURE_PROGRAM};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // argv[0] is the program's own path. If execv returns, it failed; _exit skips the atexit
  // handlers, so the child never removes the parent's temporary root.
  execv(KV2005_CAPTURE_PROGRAM, Pointers(argv).data());
  _exit(127);
}

std::string& TempRoot() {
  // A function-local static, so MakeTempFolder and RemoveTempRoot share one root.
  static std::string root;
  return root;
}

void RemoveTempRoot() {
  std::error_code code;
  // The error_code overload keeps a failed removal at exit from throwing.
  if (!TempRoot().empty()) fs::remove_all(TempRoot(), code);
}

}  // namespace

bool WriteKickTrack(const std::string& path, double seconds) {
  std::ofstream file(path, std::ios::binary);
  if (!file) return false;
  const std::vector<float> samples = KickSamples(seconds);

  vorbis_info info;
  vorbis_info_init(&info);
  // Mono, 44100 Hz, VBR quality 0.2. Only the info has been set up at this point, so only it needs
  // clearing.
  if (vorbis_encode_init_vbr(&info, 1, kRate, 0.2f) != 0) {
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 2005);  // a fixed serial keeps the file the same every run

  ogg_packet header, commentHeader, codeHeader;
  // The three header packets must come before any audio; the flush puts them on pages of their
  // own.
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  WritePages(stream, file, true);

  constexpr size_t kChunk = 4096;
  for (size_t done = 0; done < samples.size(); done += kChunk) {
    const size_t count = std::min(kChunk, samples.size() - done);
    // The samples are fed in chunks of at most 4096 into channel 0's buffer.
    float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
    std::copy_n(samples.data() + done, count, buffer[0]);
    vorbis_analysis_wrote(&dsp, static_cast<int>(count));
    DrainBlocks(dsp, block, stream, file);
  }
  // Writing zero samples marks the end of the stream, so the last partial block comes out. The
  // final flush then writes the last short page.
  vorbis_analysis_wrote(&dsp, 0);
  DrainBlocks(dsp, block, stream, file);
  WritePages(stream, file, true);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  // A failed write sets the stream's failbit, which shows up here as false.
  return static_cast<bool>(file.flush());
}

RunResult RunCapture(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment) {
  const std::string folder = MakeTempFolder();
  static int runs = 0;
  // The counter gives each run its own out and err names, while each call also gets a fresh
  // folder.
  const std::string base = folder + "/run" + std::to_string(++runs);
  const pid_t child = fork();
  if (child == 0) ExecCapture(arguments, environment, base + ".out", base + ".err");
  RunResult result;
  // If fork failed, child is -1 and WaitForExit returns -1.
  result.exitCode = WaitForExit(child);
  result.out = ReadFile(base + ".out");
  result.err = ReadFile(base + ".err");
  return result;
}

pid_t StartCapture(const std::vector<std::string>& arguments, const std::string& errPath) {
  const pid_t child = fork();
  if (child == 0) ExecCapture(arguments, {}, "/dev/null", errPath);
  return child;
}

int WaitForExit(pid_t child) {
  int status = 0;
  // Returns the exit code after a normal exit, 128 + N after signal N, and -1 on any other status
  // or when waitpid fails.
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string MakeTempFolder() {
  if (TempRoot().empty()) {
    char pattern[] = "/tmp/kv2005-capture-test-XXXXXX";
    // Only the first call makes the root and registers its removal at exit; later calls number
    // subfolders 1, 2, … under it.
    TempRoot() = mkdtemp(pattern);
    std::atexit(RemoveTempRoot);
  }
  static int folders = 0;
  const std::string folder = TempRoot() + "/" + std::to_string(++folders);
  fs::create_directories(folder);
  return folder;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code code;
  // With the error_code form, a missing folder gives an empty list. The sort makes the order
  // stable, since directory_iterator's order is unspecified.
  for (const auto& entry : fs::directory_iterator(folder, code)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened yields an empty string.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace capture_test
