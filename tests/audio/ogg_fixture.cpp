// ogg_fixture.cpp -- writes the audio tests' fixture files.
#include "tests/audio/ogg_fixture.h"

#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

namespace fixture {
namespace {

// Writes the header and then the body, and gives true only when both fwrite calls wrote every
// byte. The && skips the body once the header write falls short.
bool WritePage(std::FILE* file, const ogg_page& page) {
  return std::fwrite(page.header, 1, page.header_len, file) ==
             static_cast<size_t>(page.header_len) &&
         std::fwrite(page.body, 1, page.body_len, file) == static_cast<size_t>(page.body_len);
}

// Its destructor runs at program exit when held as a function-local static. It first adds every
// permission bit so that entries a test made unreadable can still be removed, and it ignores
// errors.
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

// Encodes the channels at VBR quality into one logical stream with serial 1234, taking the frame
// count from the first channel. Returns false if the file cannot be opened or the encoder refuses
// the settings. Otherwise the result is true only if fclose succeeds and every page was written.
bool WriteOggVorbis(const std::string& path, const std::vector<std::vector<float>>& channels,
                    int rate, float quality, size_t* headerBytes) {
  const int channelCount = static_cast<int>(channels.size());
  const size_t length = channels.empty() ? 0 : channels[0].size();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;

  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channelCount, rate, quality) != 0) {
    vorbis_info_clear(&info);
    std::fclose(file);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1234);

  ogg_packet identification, commentPacket, setup;
  vorbis_analysis_headerout(&dsp, &comment, &identification, &commentPacket, &setup);
  ogg_stream_packetin(&stream, &identification);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &setup);
  bool ok = true;
  size_t written = 0;
  ogg_page page;
  // Flushing puts the three header packets on pages of their own before any audio. headerBytes
  // then receives their total size, which tests use to cut a file inside its headers.
  while (ogg_stream_flush(&stream, &page) != 0) {
    ok = ok && WritePage(file, page);
    written += page.header_len + page.body_len;
  }
  if (headerBytes != nullptr) *headerBytes = written;

  // Each pass feeds up to 1024 frames. For example, 44100 frames take 43 full chunks (44032
  // frames) and then one chunk of 68, and the next pass feeds 0 frames.
  constexpr size_t kChunk = 1024;
  size_t offset = 0;
  bool endSignalled = false;
  bool endOfStream = false;
  while (!endOfStream) {
    if (offset < length) {
      const size_t count = std::min(kChunk, length - offset);
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (int c = 0; c < channelCount; ++c) {
        std::copy_n(channels[c].begin() + static_cast<std::ptrdiff_t>(offset), count, buffer[c]);
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(count));
      offset += count;
    } else {
      // Writing zero frames tells the encoder that input has ended, so its last packets carry the
      // end-of-stream mark.
      vorbis_analysis_wrote(&dsp, 0);
      endSignalled = true;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          ok = ok && WritePage(file, page);
          if (ogg_page_eos(&page) != 0) endOfStream = true;
        }
      }
    }
    // Once the end has been signalled but no page has carried the end-of-stream flag yet, a flush
    // writes what the stream still holds, and the loop stops.
    if (endSignalled && !endOfStream) {
      while (ogg_stream_flush(&stream, &page) != 0) ok = ok && WritePage(file, page);
      endOfStream = true;
    }
  }

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return std::fclose(file) == 0 && ok;
}

std::vector<float> Cosine(double frequency, double amplitude, double seconds, int rate) {
  // The sample count rounds seconds times rate; for example, 0.05 s at 22050 Hz gives
  // lround(1102.5) = 1103. Each sample's phase comes from its index, so error does not build up
  // along the signal.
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
  // The output is mono 16-bit PCM, so each sample takes 2 bytes. The RIFF size is 36 plus the
  // data: 4 bytes for "WAVE", 24 for the fmt chunk and 8 for the data chunk header.
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  out << "RIFF";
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
    // Samples are clamped to [-1, 1] and scaled by 32767; for example, 0.5 becomes lround(16383.5)
    // = 16384.
    put16(static_cast<uint16_t>(
        static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
  }
  return WriteBytes(path, out.str());
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  // trunc makes a shorter write replace all earlier content, and the result is the stream's state
  // after the write.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string TempDir() {
  // The folder is made once, on the first call. Its name joins a random number and the process id,
  // so separate runs use separate folders, and RemoveAtExit deletes it when the program ends.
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
