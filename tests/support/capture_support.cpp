// capture_support.cpp -- the test kick track and child-process runs of
// the capture program.
#include "tests/support/capture_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "tests/support/ogg_fixture.h"

namespace capture_test {

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
// Bin 1 of a 1024-point spectrum at 44100 Hz, the band the cube scene's probe reads.
constexpr double kKickHertz = 44100.0 / 1024.0;
// One beat at 140 beats a minute, about 0.4286 s.
constexpr double kBeatSeconds = 60.0 / 140.0;
constexpr double kKickDecaySeconds = 0.25;
constexpr double kKickAmplitude = 0.95;

// Each sample restarts a decaying sine at every beat: sinceBeat is t modulo the beat, and the
// envelope falls to 0.95/e, about 0.35, a quarter second after each beat. The length truncates
// seconds × 44100.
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

// execv takes a null-terminated array of non-const pointers; the pointers stay valid only while
// the strings they point into live.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: the environment changes, the output files, then the program.
[[noreturn]] void ExecCapture(const std::string& program, const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment,
                              const std::string& outPath, const std::string& errPath) {
  for (const std::string& entry : environment) {
    const size_t equals = entry.find('=');
    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
  // Both files are truncated, then dup2 makes them the child's standard output and error.
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  execv(program.c_str(), Pointers(argv).data());
  // Reached only when execv fails. _exit skips the atexit handlers, so the child does not run
  // RemoveTempRoot and delete the parent's folders.
  _exit(127);
}

// Empty until the first MakeTempFolder call fills it.
std::string& TempRoot() {
  static std::string root;
  return root;
}

void RemoveTempRoot() {
  // Removal errors land in code and are ignored.
  std::error_code code;
  if (!TempRoot().empty()) fs::remove_all(TempRoot(), code);
}

// The Ogg page checksum: CRC-32 with polynomial 0x04c11db7, not reflected, from 0.
uint32_t OggCrc(const std::string& page) {
  uint32_t crc = 0;
  for (const char c : page) {
    // Each byte is shifted into the top of the register, then eight shifts apply the polynomial
    // whenever the top bit is set.
    crc ^= static_cast<uint32_t>(static_cast<uint8_t>(c)) << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

void PutLittleEndian(std::string& bytes, size_t at, uint64_t value, int size) {
  for (int i = 0; i < size; ++i)
    bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

struct Page {
  size_t start = 0;
  size_t size = 0;
  size_t bodyStart = 0;
};

// The pages of an Ogg file in order; empty when it is not a clean sequence of pages.
std::vector<Page> Pages(const std::string& bytes) {
  // A page header is 27 bytes, with the segment count at byte 26, followed by that many lacing
  // bytes whose sum is the body size. For example, lacing values 255, 255 and 10 give a 520-byte
  // body and a page of 27 + 3 + 520 = 550 bytes.
  constexpr size_t kHeader = 27;
  std::vector<Page> pages;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.compare(at, 4, "OggS") != 0 || at + kHeader > bytes.size()) return {};
    const size_t segments = static_cast<uint8_t>(bytes[at + 26]);
    if (at + kHeader + segments > bytes.size()) return {};
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += static_cast<uint8_t>(bytes[at + kHeader + i]);
    const Page page{at, kHeader + segments + body, at + kHeader + segments};
    if (page.start + page.size > bytes.size()) return {};
    pages.push_back(page);
    at += page.size;
  }
  return pages;
}

// The checksum is computed over the page with its own field zeroed, so the field is cleared before
// the CRC is taken and written.
void ResealPage(std::string& bytes, const Page& page) {
  constexpr size_t kCrcAt = 22;
  PutLittleEndian(bytes, page.start + kCrcAt, 0, 4);
  PutLittleEndian(bytes, page.start + kCrcAt, OggCrc(bytes.substr(page.start, page.size)), 4);
}

}  // namespace

// Overwrites the 8-byte granule position at offset 6 of the last page, then reseals that page so
// its checksum still matches.
bool ForgeLastGranule(const std::string& path, uint64_t granule) {
  std::string bytes = ReadFile(path);
  const std::vector<Page> pages = Pages(bytes);
  if (pages.empty()) return false;
  constexpr size_t kGranuleAt = 6;
  PutLittleEndian(bytes, pages.back().start + kGranuleAt, granule, 8);
  ResealPage(bytes, pages.back());
  return fixture::WriteBytes(path, bytes);
}

// The rate starts at body offset 12: 1 type byte, 6 bytes for "vorbis", a 4-byte version and 1
// channel byte.
bool ForgeSampleRate(const std::string& path, uint32_t rate) {
  std::string bytes = ReadFile(path);
  const std::vector<Page> pages = Pages(bytes);
  // The identification packet: type 1, "vorbis", version (4), channels (1), rate (4).
  constexpr size_t kRateAt = 12;
  if (pages.empty() || bytes.compare(pages[0].bodyStart, 7, "\x01vorbis") != 0) return false;
  PutLittleEndian(bytes, pages[0].bodyStart + kRateAt, rate, 4);
  ResealPage(bytes, pages[0]);
  return fixture::WriteBytes(path, bytes);
}

// Copies the last page, gives it serial 0x5eed at offset 14 so it belongs to another stream, and
// reseals it. The file is then extended with the given number of zero bytes and the page is
// appended after them.
bool AppendForeignPageAfterZeros(const std::string& path, uint64_t zeros) {
  const std::string bytes = ReadFile(path);
  const std::vector<Page> pages = Pages(bytes);
  if (pages.empty()) return false;
  std::string page = bytes.substr(pages.back().start, pages.back().size);
  constexpr size_t kSerialAt = 14;
  PutLittleEndian(page, kSerialAt, 0x5eed, 4);
  // The copy begins at offset 0, so the page's start and size describe the whole string.
  ResealPage(page, Page{0, page.size(), 0});
  std::error_code code;
  fs::resize_file(path, bytes.size() + zeros, code);
  std::ofstream file(path, std::ios::binary | std::ios::app);
  file << page;
  return !code && static_cast<bool>(file);
}

bool WriteKickTrack(const std::string& path, double seconds) {
  return fixture::WriteOggVorbis(path, {KickSamples(seconds)}, kRate, 0.2f);
}

RunResult RunCapture(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment) {
  return RunCaptureProgram(KV2005_CAPTURE_PROGRAM, arguments, environment);
}

RunResult RunCaptureProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment) {
  const std::string folder = MakeTempFolder();
  static int runs = 0;
  const std::string base = folder + "/run" + std::to_string(++runs);
  const pid_t child = fork();
  if (child == 0) ExecCapture(program, arguments, environment, base + ".out", base + ".err");
  RunResult result;
  // The parent waits for the child to exit before reading the files, so both outputs are complete.
  result.exitCode = WaitForExit(child);
  result.out = ReadFile(base + ".out");
  result.err = ReadFile(base + ".err");
  return result;
}

// Returns without waiting, with standard output discarded; the caller reaps the child with
// WaitForExit.
pid_t StartCapture(const std::vector<std::string>& arguments, const std::string& errPath,
                   const std::vector<std::string>& environment) {
  const pid_t child = fork();
  if (child == 0) ExecCapture(KV2005_CAPTURE_PROGRAM, arguments, environment, "/dev/null", errPath);
  return child;
}

std::string CaptureProgram() { return KV2005_CAPTURE_PROGRAM; }

int WaitForExit(pid_t child) {
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A signal-killed child maps to 128 plus the signal number, for example 137 for signal 9; a bad
  // pid or a failed waitpid gives -1.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string MakeTempFolder() {
  // The first call creates the root with mkdtemp and registers its removal at exit; every later
  // call adds the next numbered subfolder 1, 2 and so on.
  if (TempRoot().empty()) {
    char pattern[] = "/tmp/kv2005-capture-test-XXXXXX";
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
  // An unreadable folder leaves the list empty; the names are sorted because directory order is
  // unspecified.
  for (const auto& entry : fs::directory_iterator(folder, code)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace capture_test
