// audio_test.cpp -- the audio library's Windows files: music files opened through
// CreateFileW (any UTF-8 name, nothing but a regular non-empty file), and the silent
// output that SDL_AUDIODRIVER=dummy selects, which must play at the pace of the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "audio/audio_library.h"
#include "tests/support/ogg_fixture.h"

namespace {

constexpr int kRate = 44100;

std::string Dir() { return fixture::TempDir(); }

// A valid four-second fixture; the bad files below are made from it.
const std::string& GoodFile() {
  static const std::string path = [] {
    const std::string p = Dir() + "/good.ogg";
    const auto tone = fixture::Cosine(440.0, 0.5, 4.0, kRate);
    EXPECT_TRUE(fixture::WriteOggVorbis(p, {tone}, kRate));
    return p;
  }();
  return path;
}

class WindowsAudio : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    _putenv_s("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(audio::InitOutput(kRate)) << audio::LastError();
  }
  static void TearDownTestSuite() { audio::FreeAudio(); }
};

struct BadFile {
  const char* what;
  std::string path;
  const char* error;
};

TEST_F(WindowsAudio, FilesThatCannotBePlayedGiveNoStream) {
  const std::string good = fixture::ReadBytes(GoodFile());
  ASSERT_GT(good.size(), 4000u);
  ASSERT_TRUE(fixture::WriteBytes(Dir() + "/empty.ogg", ""));
  ASSERT_TRUE(fixture::WriteBytes(Dir() + "/text.ogg", "not an Ogg Vorbis file at all\n"));
  ASSERT_TRUE(fixture::WriteBytes(Dir() + "/cut.ogg", good.substr(0, 60)));
  std::filesystem::create_directories(Dir() + "/folder.ogg");

  const BadFile cases[] = {
      {"missing", Dir() + "/missing.ogg", "no such file"},
      {"missing folder", Dir() + "/nowhere/missing.ogg", "no such file"},
      {"folder", Dir() + "/folder.ogg", "not a regular file"},
      {"device", "NUL", "not a regular file"},
      {"empty", Dir() + "/empty.ogg", "empty file"},
      {"not Ogg", Dir() + "/text.ogg", nullptr},
      {"cut in its headers", Dir() + "/cut.ogg", nullptr},
      {"not UTF-8", Dir() + "/\xff\xfe.ogg", "no such file"},
  };
  for (const BadFile& bad : cases) {
    EXPECT_EQ(audio::OpenStream(bad.path.c_str()), 0u) << bad.what;
    if (bad.error != nullptr) {
      EXPECT_STREQ(audio::LastError(), bad.error) << bad.what;
    }
  }
}

TEST_F(WindowsAudio, AFileNamedInUtf8Opens) {
  const std::filesystem::path named =
      std::filesystem::path(Dir()) / std::filesystem::path(u8"m\u00fczik \u00e9t\u00e9 \u041a.ogg");
  std::filesystem::copy_file(GoodFile(), named, std::filesystem::copy_options::overwrite_existing);
  const std::u8string utf8 = named.u8string();
  const std::string bytes(utf8.begin(), utf8.end());
  const uint32_t stream = audio::OpenStream(bytes.c_str());
  EXPECT_NE(stream, 0u) << audio::LastError();
  EXPECT_NEAR(audio::StreamLengthSeconds(stream), 4.0, 0.01);
  audio::FreeStream(stream);
}

// What is heard advances with the clock: a silent output that ran ahead (as waveOut
// on a null device does) would move the show's scenes ahead of their time.
TEST_F(WindowsAudio, TheSilentOutputPlaysAtTheClocksPace) {
  const uint32_t stream = audio::OpenStream(GoodFile().c_str());
  ASSERT_NE(stream, 0u) << audio::LastError();
  ASSERT_TRUE(audio::StartOutput());
  ASSERT_TRUE(audio::PlayStream(stream));
  const auto start = std::chrono::steady_clock::now();
  double lastHeard = 0.0;
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double heard = audio::StreamPositionSeconds(stream);
    EXPECT_GE(heard, lastHeard) << "the position went backwards";
    lastHeard = heard;
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NEAR(lastHeard, elapsed, 0.1);

  // Paused, the position holds.
  ASSERT_TRUE(audio::StopOutput());
  const int64_t paused = audio::StreamPositionSamples(stream);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(audio::StreamPositionSamples(stream), paused);
  audio::FreeStream(stream);
}

}  // namespace
