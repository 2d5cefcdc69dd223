// ogg_fixture.cpp -- writes the audio tests' fixture files.
#include "tests/support/ogg_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <span>
#include <sstream>

#include "tools/soundtrack/ogg_writer.h"

namespace fixture {
namespace {

// The destructor first adds every permission to the folder itself, so a folder that a test left
// without write or search permission can still be emptied. It then removes the whole tree. Both
// calls report into an ignored error code, so a failure at exit never throws.
struct RemoveAtExit {
  std::filesystem::path path;
  ~RemoveAtExit() {
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

bool WriteOggVorbis(const std::string& path, const std::vector<std::vector<float>>& channels,
                    int rate, float quality, size_t* headerBytes) {
  // Each span views one channel's vector without copying it, so the channels must outlive the
  // write.
  const std::vector<std::span<const float>> views(channels.begin(), channels.end());
  ogg::VorbisSettings settings;
  settings.rate = rate;
  settings.quality = quality;
  settings.chunkFrames = 1024;
  return ogg::WriteVorbis(path, views, settings, headerBytes);
}

std::vector<float> Cosine(double frequency, double amplitude, double seconds, int rate) {
  // The sample count is seconds × rate, rounded. For example, 0.5 s at 44100 Hz gives 22050
  // samples, and 0.00001 s gives lround(0.441) = 0, an empty vector.
  std::vector<float> samples(static_cast<size_t>(std::lround(seconds * rate)));
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(
        amplitude * std::cos(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
  }
  return samples;
}

std::vector<float> Silence(double seconds, int rate) {
  return std::vector<float>(static_cast<size_t>(std::lround(seconds * rate)), 0.0f);
}

std::vector<float> Join(const std::vector<std::vector<float>>& parts) {
  std::vector<float> joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

bool WriteWav(const std::string& path, const std::vector<float>& samples, int rate) {
  std::ostringstream out;
  auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  out << "RIFF";
  // The RIFF size counts the bytes after this field: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data header, which makes 36, plus the samples.
  put32(36 + dataBytes);
  out << "WAVEfmt ";
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(static_cast<uint32_t>(rate));
  put32(static_cast<uint32_t>(rate) * 2);
  put16(2);
  put16(16);
  out << "data";
  put32(dataBytes);
  for (float s : samples) {
    // Clamping first keeps the product within int16. For example, 1.0 gives 32767, −1.0 gives
    // −32767 and 0.5 gives lround(16383.5) = 16384. The uint16 cast keeps the two's-complement
    // bits.
    put16(static_cast<uint16_t>(
        static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
  }
  return WriteBytes(path, out.str());
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // This is false when the file could not be opened or the write failed.
  return static_cast<bool>(file);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string TempDir() {
  // The function-local static is built once, on the first call, and destroyed at process exit,
  // which removes the folder. The random number and the pid keep the names of concurrent test
  // processes apart.
  static const RemoveAtExit directory{[] {
    std::random_device seed;
    auto path = std::filesystem::temp_directory_path() /
                ("kv2005-audio-" + std::to_string(seed()) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }()};
  return directory.path.string();
}

}  // namespace fixture
