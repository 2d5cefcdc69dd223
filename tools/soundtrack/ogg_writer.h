// ogg_writer.h -- Ogg Vorbis encoding with libvorbisenc, shared by the soundtrack
// tool and the tests' fixture files.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace ogg {

struct VorbisSettings {
  int rate = 44100;
  float quality = 0.4f;  // libvorbisenc's VBR quality, -0.1 .. 1
  int serial = 1234;     // the logical stream's serial number
  std::string title;     // a TITLE comment when not empty
  // Frames handed to the encoder at a time. libvorbisenc's output depends on it, so a
  // caller keeps its value to keep its files byte for byte.
  size_t chunkFrames = 4096;
};

// Encodes the channels (all of one length; one is mono, two are stereo) into an Ogg
// Vorbis file. The output is a function of the samples and the settings alone, so a
// track renders to the same bytes every time. Writes to a temporary name first, so a
// failed run leaves no half file behind. headerBytes, when given, receives the size
// of the three header pages.
bool WriteVorbis(const std::string& path, const std::vector<std::span<const float>>& channels,
                 const VorbisSettings& settings, size_t* headerBytes = nullptr);

}  // namespace ogg
