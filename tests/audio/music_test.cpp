// music_test.cpp -- the show's side of the music: a music file that cannot be played
// ends the show through the quit message with one line on standard error; a present
// one plays and moves musicSeconds; stopping is safe either way.
#include "audio/music.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "audio/audio_library.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/support/ogg_fixture.h"

namespace {

using namespace std::chrono_literals;

// Runs each test in a working directory of its own, as the show runs in its folder.
class Music : public testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    previous = std::filesystem::current_path();
    folder =
        fixture::TempDir() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    musicStream = 0;
    musicSeconds = 0.0f;
  }
  void TearDown() override {
    StopMusic();
    std::filesystem::current_path(previous);
  }

  // The messages the show's loop would take next.
  static std::vector<platform::Message> Queue() {
    std::vector<platform::Message> messages;
    platform::Message message;
    while (platform::PeekMessage(message)) messages.push_back(message);
    return messages;
  }

  static void WriteMusic(double seconds) {
    std::filesystem::create_directories("datas");
    ASSERT_TRUE(
        fixture::WriteOggVorbis(kMusicFile, {fixture::Cosine(110.0, 0.5, seconds, 44100)}, 44100));
  }

  std::filesystem::path previous;
  std::string folder;
};

TEST_F(Music, FileThatCannotBePlayedPostsQuitAndSaysWhichFile) {
  struct Case {
    const char* name;
    void (*make)();
  };
  const Case cases[] = {
      {"missing", [] {}},
      {"not Ogg Vorbis",
       [] {
         std::filesystem::create_directories("datas");
         fixture::WriteBytes(kMusicFile, "not music");
       }},
      {"a folder", [] { std::filesystem::create_directories(kMusicFile); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("datas");
    c.make();
    headless::Reset();
    testing::internal::CaptureStderr();
    StartMusic();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(musicStream, 0u);
    const auto queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].message, platform::WM_QUIT);
    EXPECT_EQ(queue[0].wParam, 0u);
    EXPECT_NE(said.find("datas/kv2005-4.ogg"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.back(), '\n');
    // What the show still does: the frame's update and the probe see no stream.
    UpdateMusicSeconds();
    EXPECT_EQ(musicSeconds, 0.0f);
    EXPECT_EQ(SpectrumLevel(musicStream, 3.0f, 0.225f), 0.0f);
    StopMusic();
  }
}

// Without a device the music file is not to blame: the line says that no device could
// be opened, and why, in the audio system's words.
TEST_F(Music, NoAudioOutputEndsTheShowAndSaysWhy) {
  WriteMusic(1.0);
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStderr();
  StartMusic();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(musicStream, 0u);
  const auto queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].message, platform::WM_QUIT);
  const std::string start = "kv2005: no audio device could be opened, so no music: ";
  ASSERT_EQ(said.rfind(start, 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  const std::string reason = said.substr(start.size(), said.size() - start.size() - 1);
  EXPECT_NE(reason.find("no-such-driver"), std::string::npos) << said;
  EXPECT_EQ(said.find("music file"), std::string::npos) << said;
}

TEST_F(Music, PresentFilePlaysAndMusicSecondsFollowsIt) {
  WriteMusic(3.0);
  testing::internal::CaptureStderr();
  StartMusic();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(musicStream, 0u) << audio::LastError();
  EXPECT_TRUE(Queue().empty());

  UpdateMusicSeconds();
  const float first = musicSeconds;
  EXPECT_GE(first, 0.0f);
  EXPECT_LT(first, 0.5f);  // just started
  std::this_thread::sleep_for(400ms);
  UpdateMusicSeconds();
  EXPECT_GT(musicSeconds, first);
  EXPECT_LE(musicSeconds, 3.0f);

  StopMusic();
  EXPECT_EQ(audio::StreamPositionSamples(musicStream), -1);  // the stream went with the library
}

// A music file cut while it plays: the show goes on (no quit message) and says once
// on standard error that the music stopped early.
TEST_F(Music, FileCutWhilePlayingIsToldOnceAndTheShowGoesOn) {
  // Noise fills the file's pages quickly; the decoder reads a few seconds ahead, so the
  // cut lies past what it has read when the file is cut.
  std::vector<float> noise(static_cast<size_t>(20 * 44100));
  uint32_t seed = 3;
  for (float& sample : noise) {
    seed = seed * 1664525u + 1013904223u;
    sample = static_cast<float>(seed >> 8) / 16777216.0f * 0.6f - 0.3f;
  }
  std::filesystem::create_directories("datas");
  ASSERT_TRUE(fixture::WriteOggVorbis(kMusicFile, {noise}, 44100, 0.9f));
  const auto size = std::filesystem::file_size(kMusicFile);
  testing::internal::CaptureStderr();
  StartMusic();
  ASSERT_NE(musicStream, 0u) << audio::LastError();
  const double declared = audio::StreamLengthSeconds(musicStream);
  std::filesystem::resize_file(kMusicFile, size * 3 / 10);

  // Played up to the cut, then a few frames more.
  const auto heardAll = [] {
    return audio::StreamEndedEarly(musicStream) &&
           audio::StreamPositionSamples(musicStream) >= audio::StreamLengthSamples(musicStream);
  };
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline && !heardAll()) {
    UpdateMusicSeconds();
    std::this_thread::sleep_for(50ms);
  }
  for (int frame = 0; frame < 3; ++frame) UpdateMusicSeconds();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_GT(musicSeconds, 1.0f);
  EXPECT_LT(musicSeconds, declared - 5.0);
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("kv2005: the music stopped early"), std::string::npos) << said;
}

}  // namespace
