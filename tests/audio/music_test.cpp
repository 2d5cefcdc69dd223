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
  struct CaseWithBox {
    Case c;
    const char* said;  // the line on standard error
    const char* box;   // what the box at the end says, for the same reason
  };
  const CaseWithBox casesWithBox[] = {
      {{"missing", [] {}},
       "kv2005: cannot play the music file datas/kv2005-4.ogg: no such file\n",
       "The music file datas/kv2005-4.ogg was not found next to the program: unpack the "
       "whole archive and keep the datas folder beside the program."},
      {{"a file where the datas folder should be", [] { fixture::WriteBytes("datas", "x"); }},
       "kv2005: cannot play the music file datas/kv2005-4.ogg: no such file\n",
       "The music file datas/kv2005-4.ogg was not found next to the program: unpack the "
       "whole archive and keep the datas folder beside the program."},
      {{"not Ogg Vorbis",
        [] {
          std::filesystem::create_directories("datas");
          fixture::WriteBytes(kMusicFile, "not music");
        }},
       "kv2005: cannot play the music file datas/kv2005-4.ogg: not an Ogg Vorbis file\n",
       "The music file datas/kv2005-4.ogg cannot be played (not an Ogg Vorbis file): replace "
       "it with the one from the original archive."},
      {{"a folder", [] { std::filesystem::create_directories(kMusicFile); }},
       "kv2005: cannot play the music file datas/kv2005-4.ogg: not a regular file\n",
       "The music file datas/kv2005-4.ogg cannot be played (not a regular file): replace it "
       "with the one from the original archive."},
      {{"a datas link that leads to itself",
        [] { std::filesystem::create_directory_symlink("datas", "datas"); }},
       "kv2005: cannot play the music file datas/kv2005-4.ogg: a loop of symbolic links\n",
       "The music file datas/kv2005-4.ogg cannot be played (a loop of symbolic links): replace "
       "it with the one from the original archive."},
  };
  for (const auto& [c, line, box] : casesWithBox) {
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
    EXPECT_EQ(said, line);
    EXPECT_EQ(MusicFailure(), box);
    // What the show still does: the frame's update and the probe see no stream.
    UpdateMusicSeconds();
    EXPECT_EQ(musicSeconds, 0.0f);
    EXPECT_EQ(SpectrumLevel(musicStream, 3.0f, 0.225f), 0.0f);
    StopMusic();
  }
}

// The check made before the display changes tells what the real start would, and
// leaves nothing open behind it: no stream, no output, no quit message.
TEST_F(Music, CheckBeforeTheDisplayTellsWhatStartingWouldAndKeepsNothingOpen) {
  struct Case {
    const char* name;
    bool music;
    const char* driver;
  };
  const Case cases[] = {
      {"music and a device", true, "dummy"},
      {"no music", false, "dummy"},
      {"no device", true, "no-such-driver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("datas");
    if (c.music) WriteMusic(1.0);
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    headless::Reset();
    musicStream = 0;

    testing::internal::CaptureStderr();
    const bool playable = CheckMusic();
    const std::string checkSaid = testing::internal::GetCapturedStderr();
    const std::string checkFailure = MusicFailure();
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(musicStream, 0u);
    // The output was closed again: a stream cannot be opened on it.
    EXPECT_EQ(audio::OpenStream(kMusicFile), 0u);
    EXPECT_STREQ(audio::LastError(), "no audio output");

    testing::internal::CaptureStderr();
    StartMusic();
    const std::string startSaid = testing::internal::GetCapturedStderr();
    EXPECT_EQ(playable, musicStream != 0u);
    EXPECT_EQ(checkSaid, startSaid);
    EXPECT_EQ(checkFailure, MusicFailure());
    EXPECT_EQ(checkFailure.empty(), playable);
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
  EXPECT_EQ(MusicFailure().rfind("No sound device could be opened (", 0), 0u) << MusicFailure();
  EXPECT_NE(MusicFailure().find("no-such-driver"), std::string::npos) << MusicFailure();
}

// The working folder comes first; the program's own folder is where a shortcut or a
// desktop menu finds the music when the working folder is elsewhere.
TEST_F(Music, MusicIsLookedForInTheWorkingFolderThenBesideTheProgram) {
  const std::string program = folder + "/program";
  struct Case {
    const char* name;
    bool inWorkingFolder, besideProgram;
    std::string expected;
  };
  const Case cases[] = {
      {"both", true, true, kMusicFile},
      {"working folder only", true, false, kMusicFile},
      {"beside the program only", false, true, program + "/" + kMusicFile},
      {"neither", false, false, kMusicFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("datas");
    std::filesystem::remove_all(program);
    std::filesystem::create_directories(program + "/datas");
    if (c.inWorkingFolder) {
      std::filesystem::create_directories("datas");
      fixture::WriteBytes(kMusicFile, "here");
    }
    if (c.besideProgram) fixture::WriteBytes(program + "/" + kMusicFile, "there");
    EXPECT_EQ(FindMusicFile(program), c.expected);
  }
  EXPECT_EQ(FindMusicFile(""), kMusicFile);
}

TEST_F(Music, MusicBesideTheProgramPlays) {
  std::filesystem::create_directories("program");
  std::filesystem::current_path("program");
  WriteMusic(1.0);
  std::filesystem::current_path(folder);
  headless::SetExecutableFolder(folder + "/program");
  StartMusic();
  EXPECT_NE(musicStream, 0u) << audio::LastError();
  EXPECT_TRUE(MusicFailure().empty());
  EXPECT_TRUE(Queue().empty());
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

// A music file cut while it is read: the show goes on (no quit message) and says once
// on standard error that the music stopped early, naming the program that read it and
// the file it read: the live show's from the working folder or from beside the
// program, a capture's own.
TEST_F(Music, FileCutWhileReadIsToldOnceByItsReaderAndTheShowGoesOn) {
  struct Case {
    const char* name;
    const char* folder;   // where the music lies, under the test's folder
    const char* program;  // null: the live show, which finds the music itself
    std::string expectedPath;
  };
  const Case cases[] = {
      {"live, from the working folder", ".", nullptr, kMusicFile},
      {"live, beside the program", "program", nullptr, folder + "/program/" + kMusicFile},
      {"a capture of another file", "elsewhere", "kv2005-capture", "elsewhere/datas/kv2005-4.ogg"},
  };
  // Noise fills the file's pages quickly; the decoder reads a few seconds ahead, so the
  // cut lies past what it has read when the file is cut.
  std::vector<float> noise(static_cast<size_t>(20 * 44100));
  uint32_t seed = 3;
  for (float& sample : noise) {
    seed = seed * 1664525u + 1013904223u;
    sample = static_cast<float>(seed >> 8) / 16777216.0f * 0.6f - 0.3f;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("datas");
    headless::Reset();
    headless::SetExecutableFolder(folder + "/program");
    const std::string file = std::string(c.folder) + "/" + kMusicFile;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ASSERT_TRUE(fixture::WriteOggVorbis(file, {noise}, 44100, 0.9f));
    const auto size = std::filesystem::file_size(file);
    testing::internal::CaptureStderr();
    if (c.program != nullptr) {
      musicStream = OpenOfflineMusic(file, c.program);
    } else {
      StartMusic();
    }
    ASSERT_NE(musicStream, 0u) << audio::LastError();
    const double declared = audio::StreamLengthSeconds(musicStream);
    std::filesystem::resize_file(file, size * 3 / 10);

    if (c.program != nullptr) {
      // Offline, the drawing program moves the music's position itself: to the end.
      audio::SetStreamSeconds(musicStream, declared);
    }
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
    const std::string program = c.program != nullptr ? c.program : "kv2005";
    EXPECT_EQ(said.rfind(program + ": the music stopped early", 0), 0u) << said;
    EXPECT_NE(said.find("the file " + c.expectedPath + " ended"), std::string::npos) << said;
    StopMusic();
    musicStream = 0;
    std::filesystem::remove_all(c.folder == std::string(".") ? "datas" : c.folder);
  }
}

}  // namespace
