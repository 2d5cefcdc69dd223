// open_test.cpp -- opening streams: files that cannot be played give handle 0 and
// never crash or hang; real Ogg Vorbis files made by others open and decode.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "audio/audio_library.h"
#include "tests/support/ogg_fixture.h"

namespace {

constexpr int kRate = 44100;

std::string Dir() { return fixture::TempDir(); }

// Calls edit(header, index, last) on each page of an Ogg file's bytes (the header
// holds the granule position at 6 and the serial number at 14, both little-endian),
// then sets the page's checksum again, as a tool rewriting the file would.
void EditPages(std::string& bytes,
               const std::function<void(unsigned char* header, int index, bool last)>& edit) {
  std::vector<size_t> starts;
  for (size_t at = 0; at + 27 <= bytes.size();) {
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    size_t length = 27 + header[26];
    for (int i = 0; i < header[26]; ++i) length += header[27 + i];
    starts.push_back(at);
    at += length;
  }
  for (size_t i = 0; i < starts.size(); ++i) {
    auto* header = reinterpret_cast<unsigned char*>(bytes.data() + starts[i]);
    edit(header, static_cast<int>(i), i + 1 == starts.size());
    ogg_page page{};
    page.header = header;
    page.header_len = 27 + header[26];
    page.body = header + page.header_len;
    page.body_len = 0;
    for (int s = 0; s < header[26]; ++s) page.body_len += header[27 + s];
    ogg_page_checksum_set(&page);
  }
}

void PutLittleEndian(unsigned char* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Two tracks one after the other in one file, the second with its own serial number,
// as chained Ogg streams are.
std::string Chain(const std::string& path, int firstRate, int secondRate) {
  const std::string first = Dir() + "/link1.ogg";
  const std::string second = Dir() + "/link2.ogg";
  EXPECT_TRUE(
      fixture::WriteOggVorbis(first, {fixture::Cosine(440.0, 0.5, 1.0, firstRate)}, firstRate));
  EXPECT_TRUE(
      fixture::WriteOggVorbis(second, {fixture::Cosine(440.0, 0.5, 1.0, secondRate)}, secondRate));
  std::string link = fixture::ReadBytes(second);
  EditPages(link, [](unsigned char* header, int, bool) { PutLittleEndian(header + 14, 4321, 4); });
  fixture::WriteBytes(path, fixture::ReadBytes(first) + link);
  return path;
}

// count one-rate links one after the other, each with its own serial number.
std::string ManyLinks(const std::string& path, int count) {
  const std::string one = Dir() + "/short-link.ogg";
  EXPECT_TRUE(fixture::WriteOggVorbis(one, {fixture::Cosine(440.0, 0.5, 0.05, 22050)}, 22050));
  const std::string link = fixture::ReadBytes(one);
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    std::string copy = link;
    EditPages(copy, [i](unsigned char* header, int, bool) {
      PutLittleEndian(header + 14, 1000 + static_cast<uint64_t>(i), 4);
    });
    bytes += copy;
  }
  fixture::WriteBytes(path, bytes);
  return path;
}

// The last page of the file, given another serial number: the start of some other
// stream, as a disk image or a damaged download may hold after the track.
std::string ForeignPage(const std::string& path) {
  std::string bytes = fixture::ReadBytes(path);
  EditPages(bytes, [](unsigned char* header, int, bool last) {
    if (last) PutLittleEndian(header + 14, 0x5eed, 4);
  });
  return bytes.substr(bytes.rfind("OggS"));
}

// A valid two-second fixture; the bad files below are made from it.
const std::string& GoodFile(size_t* headerBytes = nullptr) {
  static size_t header = 0;
  static const std::string path = [] {
    const std::string p = Dir() + "/good.ogg";
    const auto tone = fixture::Cosine(440.0, 0.5, 2.0, kRate);
    EXPECT_TRUE(fixture::WriteOggVorbis(p, {tone, tone}, kRate, 0.4f, &header));
    return p;
  }();
  if (headerBytes != nullptr) *headerBytes = header;
  return path;
}

class OpenWithOutput : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(audio::InitOutput(44100)) << audio::LastError();
  }
  static void TearDownTestSuite() { audio::FreeAudio(); }
};

struct BadFile {
  const char* name;
  std::function<std::string()> make;  // writes the file, returns its path
};

TEST_F(OpenWithOutput, FilesThatCannotBePlayedGiveZero) {
  const BadFile cases[] = {
      {"missing", [] { return Dir() + "/no-such-file.ogg"; }},
      {"empty",
       [] {
         fixture::WriteBytes(Dir() + "/empty.ogg", "");
         return Dir() + "/empty.ogg";
       }},
      {"cut inside the headers",
       [] {
         size_t header = 0;
         const std::string bytes = fixture::ReadBytes(GoodFile(&header));
         EXPECT_GT(header, 100u);
         fixture::WriteBytes(Dir() + "/cut-header.ogg", bytes.substr(0, header / 2));
         return Dir() + "/cut-header.ogg";
       }},
      {"first page only",
       [] {
         fixture::WriteBytes(Dir() + "/first-page.ogg",
                             fixture::ReadBytes(GoodFile()).substr(0, 58));
         return Dir() + "/first-page.ogg";
       }},
      {"WAV named .ogg",
       [] {
         fixture::WriteWav(Dir() + "/wave.ogg", fixture::Cosine(440.0, 0.5, 0.5, kRate), kRate);
         return Dir() + "/wave.ogg";
       }},
      {"text named .ogg",
       [] {
         fixture::WriteBytes(Dir() + "/text.ogg", "Come to the party!\n");
         return Dir() + "/text.ogg";
       }},
      {"Ogg capture pattern then rubbish",
       [] {
         fixture::WriteBytes(Dir() + "/rubbish.ogg", "OggS" + std::string(5000, '\x5a'));
         return Dir() + "/rubbish.ogg";
       }},
      {"folder",
       [] {
         std::filesystem::create_directories(Dir() + "/folder.ogg");
         return Dir() + "/folder.ogg";
       }},
      {"chained streams at two rates",
       [] { return Chain(Dir() + "/chain-two-rates.ogg", 44100, 22050); }},
      {"zero tail after a cut inside the headers",
       [] {
         size_t header = 0;
         const std::string bytes = fixture::ReadBytes(GoodFile(&header));
         const std::string p = Dir() + "/cut-header-tail.ogg";
         fixture::WriteBytes(p, bytes.substr(0, header / 2));
         std::filesystem::resize_file(p, 64 << 20);
         return p;
       }},
      {"more chained streams than a track has",
       [] { return ManyLinks(Dir() + "/many-links.ogg", 65); }},
      {"FIFO without a writer",
       [] {
         const std::string p = Dir() + "/fifo.ogg";
         mkfifo(p.c_str(), 0600);
         return p;
       }},
  };
  for (const BadFile& c : cases) {
    const std::string path = c.make();
    EXPECT_EQ(audio::OpenDecodeStream(path.c_str()), 0u) << c.name;
    EXPECT_STRNE(audio::LastError(), "") << c.name;
    EXPECT_EQ(audio::OpenStream(path.c_str()), 0u) << c.name;
  }
  EXPECT_EQ(audio::OpenStream(nullptr), 0u);
}

// Files that open and play, though a careless opener would stall on them or trust what
// they declare. Without a bound on the search for the last page, the long tails take
// minutes to hours to open (the test's time limit catches that).
TEST_F(OpenWithOutput, OddFilesOpenAndPlayWhatTheyHold) {
  struct OddFile {
    const char* name;
    std::function<std::string()> make;
  };
  // The good file with a tail of this many bytes: zeros left sparse by the file system
  // (a pre-allocated file), or written bytes that are not Ogg pages.
  const auto withTail = [](const char* name, int64_t bytes, char fill) {
    const std::string p = Dir() + "/" + name;
    std::filesystem::copy_file(GoodFile(), p, std::filesystem::copy_options::overwrite_existing);
    if (fill == 0) {
      std::filesystem::resize_file(p, std::filesystem::file_size(p) + bytes);
    } else {
      fixture::WriteBytes(p, fixture::ReadBytes(p) + std::string(bytes, fill));
    }
    return p;
  };
  const OddFile cases[] = {
      {"sparse zero tail of 128 MB", [&] { return withTail("tail128m.ogg", 128 << 20, 0); }},
      {"sparse zero tail to 2 GB",
       [&] { return withTail("tail2g.ogg", (int64_t{2} << 30) - 40000, 0); }},
      {"200 kB of zeros written after it", [&] { return withTail("tail200k.ogg", 200 << 10, 0); }},
      {"3 MB of other bytes after it", [&] { return withTail("junk.ogg", 3 << 20, 'x'); }},
      {"a page of another stream after 64 MB of zeros",
       [&] {
         const std::string p = withTail("foreign-after-zeros.ogg", 64 << 20, 0);
         std::ofstream(p, std::ios::binary | std::ios::app) << ForeignPage(GoodFile());
         return p;
       }},
      {"last page's granule position backdated to 1 s",
       [] {
         std::string bytes = fixture::ReadBytes(GoodFile());
         EditPages(bytes, [](unsigned char* header, int, bool last) {
           if (last) PutLittleEndian(header + 6, kRate, 8);
         });
         fixture::WriteBytes(Dir() + "/backdated.ogg", bytes);
         return Dir() + "/backdated.ogg";
       }},
      {"a stray page of the track claiming 1 s after it",
       [] {
         // Its first page again, holding no audio, as a page of the track's last second.
         std::string bytes = fixture::ReadBytes(GoodFile());
         std::string stray = bytes.substr(0, bytes.find("OggS", 4));
         EditPages(stray, [](unsigned char* header, int, bool) {
           PutLittleEndian(header + 6, kRate, 8);
           header[5] = 0;  // neither first nor last
           PutLittleEndian(header + 18, 9999, 4);
         });
         fixture::WriteBytes(Dir() + "/stray.ogg", bytes + stray);
         return Dir() + "/stray.ogg";
       }},
      {"last page's granule position forged to 2^62",
       [] {
         std::string bytes = fixture::ReadBytes(GoodFile());
         EditPages(bytes, [](unsigned char* header, int, bool last) {
           if (last) PutLittleEndian(header + 6, uint64_t{1} << 62, 8);
         });
         fixture::WriteBytes(Dir() + "/forged.ogg", bytes);
         return Dir() + "/forged.ogg";
       }},
  };
  std::vector<float> good(2 * kRate);
  const uint32_t reference = audio::OpenDecodeStream(GoodFile().c_str());
  audio::ReadDecodedSamples(reference, 0, good.data(), 2 * kRate);
  audio::FreeStream(reference);

  for (const OddFile& c : cases) {
    const std::string path = c.make();
    const uint32_t playback = audio::OpenStream(path.c_str());
    EXPECT_NE(playback, 0u) << c.name << ": " << audio::LastError();
    audio::FreeStream(playback);

    const uint32_t stream = audio::OpenDecodeStream(path.c_str());
    ASSERT_NE(stream, 0u) << c.name << ": " << audio::LastError();
    // A declared length is only as large as the file's bytes can hold, so the
    // positions derived from it cannot overflow.
    EXPECT_LT(audio::StreamLengthSamples(stream), int64_t{1} << 50) << c.name;
    // Whatever the file declares, the track ends where its decoded audio does.
    ASSERT_TRUE(audio::SetStreamSeconds(stream, 1e300)) << c.name;
    const int64_t length = audio::StreamLengthSamples(stream);
    EXPECT_NEAR(static_cast<double>(length), 2.0 * kRate, 4096.0) << c.name;
    EXPECT_EQ(audio::StreamPositionSamples(stream), length) << c.name;

    // The same audio as the good file up to that end, then silence. The end is within a
    // block of the good file's: a backdated end cuts the last block short, a forged
    // one keeps all of it.
    std::vector<float> end(8192 + 2 * 4096);
    const int64_t first = 2 * kRate - 8192;
    audio::ReadDecodedSamples(stream, first, end.data(), static_cast<int64_t>(end.size()));
    for (int64_t i = first; i < first + static_cast<int64_t>(end.size()); ++i) {
      if (i >= 2 * kRate && i < length) continue;
      const float expected = i < length ? good[static_cast<size_t>(i)] : 0.0f;
      ASSERT_NEAR(end[static_cast<size_t>(i - first)], expected, 1e-5f) << c.name << " at " << i;
    }
    audio::FreeStream(stream);
    std::filesystem::remove(path);
  }
}

// Chained links at one rate play one after the other, their lengths added up.
TEST(OpenWithoutOutput, ChainedStreamsAtOneRatePlayInTurn) {
  const std::string path = Chain(Dir() + "/chain-one-rate.ogg", 22050, 22050);
  const uint32_t stream = audio::OpenDecodeStream(path.c_str());
  ASSERT_NE(stream, 0u) << audio::LastError();
  EXPECT_EQ(audio::StreamSampleRate(stream), 22050);
  EXPECT_DOUBLE_EQ(audio::StreamLengthSeconds(stream), 2.0);
  audio::FreeStream(stream);

  // As many links as a track may have (one more is refused, above).
  const std::string many = ManyLinks(Dir() + "/64-links.ogg", 64);
  const uint32_t chained = audio::OpenDecodeStream(many.c_str());
  ASSERT_NE(chained, 0u) << audio::LastError();
  EXPECT_NEAR(audio::StreamLengthSeconds(chained), 64 * 0.05, 0.01);
  audio::FreeStream(chained);
}

TEST_F(OpenWithOutput, UnreadableFileGivesZero) {
  const std::string path = Dir() + "/unreadable.ogg";
  std::filesystem::copy_file(GoodFile(), path, std::filesystem::copy_options::overwrite_existing);
  chmod(path.c_str(), 0);
  if (access(path.c_str(), R_OK) == 0) {
    GTEST_SKIP() << "this user (root) reads files whatever their permissions say";
  }
  EXPECT_EQ(audio::OpenDecodeStream(path.c_str()), 0u);
  EXPECT_EQ(audio::OpenStream(path.c_str()), 0u);
}

TEST_F(OpenWithOutput, GoodFileOpensForPlaybackAndDecoding) {
  const uint32_t playback = audio::OpenStream(GoodFile().c_str());
  const uint32_t decodeOnly = audio::OpenDecodeStream(GoodFile().c_str());
  ASSERT_NE(playback, 0u) << audio::LastError();
  ASSERT_NE(decodeOnly, 0u) << audio::LastError();
  EXPECT_NE(playback, decodeOnly);
  EXPECT_EQ(audio::StreamLengthSamples(playback), 2 * kRate);
  EXPECT_DOUBLE_EQ(audio::StreamLengthSeconds(decodeOnly), 2.0);
  EXPECT_EQ(audio::StreamPositionSamples(playback), 0);
  // Each kind refuses the other's calls.
  EXPECT_FALSE(audio::SetStreamSeconds(playback, 1.0));
  EXPECT_FALSE(audio::PlayStream(decodeOnly));

  audio::FreeStream(playback);
  EXPECT_EQ(audio::StreamPositionSamples(playback), -1);  // a freed handle is unknown
  EXPECT_EQ(audio::StreamPositionSamples(decodeOnly), 0);
  audio::FreeStream(decodeOnly);
}

TEST(OpenWithoutOutput, PlaybackNeedsAnOutputButDecodingDoesNot) {
  EXPECT_EQ(audio::OpenStream(GoodFile().c_str()), 0u);
  const uint32_t stream = audio::OpenDecodeStream(GoodFile().c_str());
  EXPECT_NE(stream, 0u);
  audio::FreeStream(stream);
}

// A file cut inside its audio (a download that stopped) still holds a playable start:
// it opens, and its length is what the cut file holds.
TEST(OpenWithoutOutput, FileCutInsideItsAudioPlaysWhatItHolds) {
  // Noise fills many pages, so half the file holds complete pages of audio.
  std::vector<float> noise(2 * kRate);
  uint32_t seed = 1;
  for (float& s : noise) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<float>(seed >> 8) / 16777216.0f * 0.6f - 0.3f;
  }
  const std::string full = Dir() + "/noise.ogg";
  ASSERT_TRUE(fixture::WriteOggVorbis(full, {noise, noise}, kRate));
  const std::string bytes = fixture::ReadBytes(full);
  const std::string path = Dir() + "/cut-audio.ogg";
  fixture::WriteBytes(path, bytes.substr(0, bytes.size() / 2));
  const uint32_t stream = audio::OpenDecodeStream(path.c_str());
  ASSERT_NE(stream, 0u) << audio::LastError();
  const int64_t length = audio::StreamLengthSamples(stream);
  EXPECT_GT(length, kRate / 4);
  EXPECT_LT(length, 2 * kRate);
  std::vector<float> samples(static_cast<size_t>(length) + 1000);
  audio::ReadDecodedSamples(stream, 0, samples.data(), static_cast<int64_t>(samples.size()));
  EXPECT_GT(std::abs(samples[static_cast<size_t>(length) - 100]), 0.0f);
  EXPECT_EQ(samples.back(), 0.0f);
  audio::FreeStream(stream);
}

// Damage in the middle of a track (pages overwritten by other bytes) is a hole: silence
// as long as the granule positions after it say, then the rest of the track at its own
// time, whatever follows the track.
TEST(OpenWithoutOutput, DamageInTheMiddleIsSilenceAndTheRestKeepsItsTime) {
  uint32_t seed = 7;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  // A tone that changes pitch every second, so that audio out of its place shows, over
  // noise, which fills many pages.
  std::vector<std::vector<float>> seconds;
  for (int k = 0; k < 12; ++k) {
    seconds.push_back(fixture::Cosine(200.0 + 50.0 * k, 0.4, 1.0, kRate));
  }
  std::vector<float> tone = fixture::Join(seconds);
  for (float& sample : tone) sample += static_cast<float>(next() >> 8) / 16777216.0f * 0.2f - 0.1f;
  const std::string good = Dir() + "/stepped.ogg";
  ASSERT_TRUE(fixture::WriteOggVorbis(good, {tone}, kRate));
  const auto total = static_cast<int64_t>(tone.size());
  std::vector<float> reference(tone.size());
  const uint32_t whole = audio::OpenDecodeStream(good.c_str());
  audio::ReadDecodedSamples(whole, 0, reference.data(), total);
  audio::FreeStream(whole);

  const auto random = [&next](size_t count) {
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(next() >> 24);
    return bytes;
  };
  // Random bytes from inside the first page past 4.5 s to inside the last page
  // before 7.5 s.
  std::string damaged = fixture::ReadBytes(good);
  size_t from = 0;
  size_t to = 0;
  EditPages(damaged, [&](unsigned char* header, int, bool) {
    const auto at = static_cast<size_t>(header - reinterpret_cast<unsigned char*>(damaged.data()));
    uint64_t granule = 0;
    for (int i = 7; i >= 0; --i) granule = granule << 8 | header[6 + i];
    if (from == 0 && granule > 45 * kRate / 10) from = at + 100;
    if (granule < 75 * kRate / 10) to = at + 27;
  });
  ASSERT_GT(to, from + 1000);
  damaged.replace(from, to - from, random(to - from));

  struct Case {
    const char* name;
    std::string tail;
  };
  const Case cases[] = {{"nothing after the track", ""},
                        {"2 MB of other bytes after the track", random(2 << 20)}};
  for (const Case& c : cases) {
    const std::string path = Dir() + "/damaged.ogg";
    fixture::WriteBytes(path, damaged + c.tail);
    const uint32_t stream = audio::OpenDecodeStream(path.c_str());
    ASSERT_NE(stream, 0u) << c.name << ": " << audio::LastError();
    std::vector<float> samples(tone.size() + kRate);
    audio::ReadDecodedSamples(stream, 0, samples.data(), static_cast<int64_t>(samples.size()));
    EXPECT_NEAR(static_cast<double>(audio::StreamLengthSamples(stream)), static_cast<double>(total),
                8192.0)
        << c.name;
    const auto at = [](double time) { return static_cast<size_t>(time * kRate); };
    for (size_t i = at(0.5); i < at(3.5); ++i) {
      ASSERT_NEAR(samples[i], reference[i], 1e-5f) << c.name << " before the damage, at " << i;
    }
    for (size_t i = at(5.8); i < at(6.2); ++i) {
      ASSERT_EQ(samples[i], 0.0f) << c.name << " in the hole, at " << i;
    }
    for (size_t i = at(9.0); i < at(11.5); ++i) {
      ASSERT_NEAR(samples[i], reference[i], 1e-5f) << c.name << " after the damage, at " << i;
    }
    audio::FreeStream(stream);
  }
}

TEST(OpenWithoutOutput, TrackAtAnotherRateKeepsItsDuration) {
  const std::string path = Dir() + "/rate22050.ogg";
  ASSERT_TRUE(fixture::WriteOggVorbis(path, {fixture::Cosine(441.0, 0.5, 0.5, 22050)}, 22050));
  const uint32_t stream = audio::OpenDecodeStream(path.c_str());
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(audio::StreamSampleRate(stream), 22050);
  EXPECT_DOUBLE_EQ(audio::StreamLengthSeconds(stream), 0.5);
  ASSERT_TRUE(audio::SetStreamSeconds(stream, 0.2));
  EXPECT_EQ(audio::StreamPositionSamples(stream), 4410);
  EXPECT_DOUBLE_EQ(audio::StreamPositionSeconds(stream), 0.2);
  audio::FreeStream(stream);
}

// Debian's freedesktop sound theme: Vorbis files made by other encoders and tools.
TEST(OpenWithoutOutput, RealOggVorbisFilesOpenAndDecode) {
  const std::filesystem::path folder = "/usr/share/sounds/freedesktop/stereo";
  if (!std::filesystem::is_directory(folder)) {
    GTEST_SKIP() << folder << " is missing (package sound-theme-freedesktop)";
  }
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".oga") continue;
    ++files;
    const std::string name = entry.path().filename().string();
    const uint32_t stream = audio::OpenDecodeStream(entry.path().c_str());
    ASSERT_NE(stream, 0u) << name << ": " << audio::LastError();
    const int64_t length = audio::StreamLengthSamples(stream);
    EXPECT_GT(audio::StreamSampleRate(stream), 0) << name;
    EXPECT_GT(audio::StreamLengthSeconds(stream), 0.05) << name;
    EXPECT_LT(audio::StreamLengthSeconds(stream), 60.0) << name;
    std::vector<float> samples(static_cast<size_t>(length));
    ASSERT_EQ(audio::ReadDecodedSamples(stream, 0, samples.data(), length), length) << name;
    float peak = 0.0f;
    for (float s : samples) {
      ASSERT_TRUE(std::isfinite(s)) << name;
      peak = std::max(peak, std::abs(s));
    }
    EXPECT_GT(peak, 0.01f) << name;
    EXPECT_LT(peak, 2.0f) << name;
    audio::FreeStream(stream);
  }
  EXPECT_GT(files, 0);
}

// Decoding by seeking and decoding straight through give the same samples.
TEST(OpenWithoutOutput, DecodedSamplesDoNotDependOnTheOrderOfReading) {
  const uint32_t straight = audio::OpenDecodeStream(GoodFile().c_str());
  const uint32_t jumping = audio::OpenDecodeStream(GoodFile().c_str());
  std::vector<float> all(2 * kRate);
  audio::ReadDecodedSamples(straight, 0, all.data(), 2 * kRate);
  std::vector<float> part(3000);
  for (int64_t first : {70000, 1000, 40000, 85000}) {
    audio::ReadDecodedSamples(jumping, first, part.data(), 3000);
    for (int64_t i = 0; i < 3000; ++i) {
      const float expected = first + i < 2 * kRate ? all[static_cast<size_t>(first + i)] : 0.0f;
      ASSERT_NEAR(part[static_cast<size_t>(i)], expected, 1e-5f) << first + i;
    }
  }
  audio::FreeStream(straight);
  audio::FreeStream(jumping);
}

}  // namespace
