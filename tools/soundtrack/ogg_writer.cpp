// ogg_writer.cpp -- libvorbisenc's analysis loop over the channels, pages into a file.
#include "tools/soundtrack/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace ogg {
namespace {

// True only when both the header and the body of the page were written in full.
bool WritePage(std::FILE* file, const ogg_page& page) {
  return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file) ==
             static_cast<size_t>(page.header_len) &&
         std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file) ==
             static_cast<size_t>(page.body_len);
}

// The encoder's state, released in reverse order of creation.
struct Encoder {
  vorbis_info info{};
  vorbis_comment comment{};
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  ogg_stream_state stream{};
  bool ready = false;

  // If the channel count or the VBR setup is rejected, the constructor returns with ready false;
  // only info has been initialised then, so the destructor clears just that.
  Encoder(int channels, const VorbisSettings& settings) {
    vorbis_info_init(&info);
    if (channels < 1 ||
        vorbis_encode_init_vbr(&info, channels, settings.rate, settings.quality) != 0) {
      return;
    }
    vorbis_comment_init(&comment);
    if (!settings.title.empty()) vorbis_comment_add_tag(&comment, "TITLE", settings.title.c_str());
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_init(&stream, settings.serial);
    ready = true;
  }
  // Tears down in reverse order of creation. The guard keeps it from clearing structures that a
  // failed constructor never set up.
  ~Encoder() {
    if (ready) {
      ogg_stream_clear(&stream);
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
      vorbis_comment_clear(&comment);
    }
    vorbis_info_clear(&info);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
};

bool Encode(std::FILE* file, Encoder& encoder, const std::vector<std::span<const float>>& channels,
            size_t chunkFrames, size_t* headerBytes) {
  bool ok = true;
  ogg_packet identification, comment, setup;
  // The three header packets must enter the stream first. The flush forces them onto pages of
  // their own before any audio, so headerBytes counts only those pages.
  vorbis_analysis_headerout(&encoder.dsp, &encoder.comment, &identification, &comment, &setup);
  ogg_stream_packetin(&encoder.stream, &identification);
  ogg_stream_packetin(&encoder.stream, &comment);
  ogg_stream_packetin(&encoder.stream, &setup);
  ogg_page page;
  size_t written = 0;
  while (ogg_stream_flush(&encoder.stream, &page) != 0) {
    // Once a write fails, ok stays false and later pages are no longer written, but the loop still
    // drains the stream.
    ok = ok && WritePage(file, page);
    written += static_cast<size_t>(page.header_len + page.body_len);
  }
  if (headerBytes != nullptr) *headerBytes = written;

  // WriteVorbis has already checked that every channel has this length.
  const size_t length = channels[0].size();
  size_t offset = 0;
  bool endSignalled = false;
  bool endOfStream = false;
  while (!endOfStream) {
    if (offset < length) {
      // Audio goes in as chunks of chunkFrames frames. For example, 10000 frames with chunks of
      // 4096 are fed as 4096, 4096 and 1808, and the fourth pass signals the end.
      const size_t count = std::min(chunkFrames, length - offset);
      float** buffer = vorbis_analysis_buffer(&encoder.dsp, static_cast<int>(count));
      for (size_t c = 0; c < channels.size(); ++c) {
        std::copy_n(channels[c].begin() + static_cast<std::ptrdiff_t>(offset), count, buffer[c]);
      }
      vorbis_analysis_wrote(&encoder.dsp, static_cast<int>(count));
      offset += count;
    } else {
      // Writing zero frames tells libvorbis the input is over. The blockout loop below then drains
      // the last blocks.
      vorbis_analysis_wrote(&encoder.dsp, 0);  // end of stream
      endSignalled = true;
    }
    while (vorbis_analysis_blockout(&encoder.dsp, &encoder.block) == 1) {
      vorbis_analysis(&encoder.block, nullptr);
      vorbis_bitrate_addblock(&encoder.block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&encoder.dsp, &packet) != 0) {
        ogg_stream_packetin(&encoder.stream, &packet);
        while (ogg_stream_pageout(&encoder.stream, &page) != 0) {
          ok = ok && WritePage(file, page);
          endOfStream = endOfStream || ogg_page_eos(&page) != 0;
        }
      }
    }
    // If no end-of-stream page came out after the end was signalled, the remaining pages are
    // flushed and the outer loop stops.
    if (endSignalled && !endOfStream) {
      while (ogg_stream_flush(&encoder.stream, &page) != 0) ok = ok && WritePage(file, page);
      endOfStream = true;
    }
  }
  return ok;
}

}  // namespace

bool WriteVorbis(const std::string& path, const std::vector<std::span<const float>>& channels,
                 const VorbisSettings& settings, size_t* headerBytes) {
  // A zero chunkFrames would give count 0 on every pass, so the offset would never advance.
  if (channels.empty() || settings.chunkFrames == 0) return false;
  for (const auto& channel : channels) {
    if (channel.size() != channels[0].size()) return false;
  }
  Encoder encoder(static_cast<int>(channels.size()), settings);
  if (!encoder.ready) return false;
  const std::string temporary = path + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = Encode(file, encoder, channels, settings.chunkFrames, headerBytes);
  // The file is closed even when encoding failed, and a failed close also fails the write.
  ok = std::fclose(file) == 0 && ok;
  std::error_code error;
  // Renaming only after a successful close means path never holds a partial file.
  if (ok) std::filesystem::rename(temporary, path, error);
  if (!ok || error) std::filesystem::remove(temporary, error);
  return ok && !error;
}

}  // namespace ogg
