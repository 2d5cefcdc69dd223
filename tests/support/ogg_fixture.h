// ogg_fixture.h -- small Ogg Vorbis and other files written at test time, so the audio
// tests need no binary blobs in the tree.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fixture {

// Encodes the channels (all of one length) with libvorbisenc at this rate and VBR
// quality. headerBytes, when given, receives the size of the three header pages.
bool WriteOggVorbis(const std::string& path, const std::vector<std::vector<float>>& channels,
                    int rate, float quality = 0.4f, size_t* headerBytes = nullptr);

// amplitude x cos(2 pi f t): the first sample is the full amplitude, which makes the
// start of the track easy to find in recorded output.
std::vector<float> Cosine(double frequency, double amplitude, double seconds, int rate);
std::vector<float> Silence(double seconds, int rate);
std::vector<float> Join(const std::vector<std::vector<float>>& parts);

// A 16-bit PCM WAV file of the samples.
bool WriteWav(const std::string& path, const std::vector<float>& samples, int rate);
bool WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// A fresh directory for this test process, removed at exit.
std::string TempDir();

}  // namespace fixture
