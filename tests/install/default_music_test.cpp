// default_music_test.cpp -- which music the capture opens when --music is not given:
// the working folder's datas/kv2005-4.ogg as the show reads it, else the installed copy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/capture/options.h"

namespace {

namespace fs = std::filesystem;

// Relative, so it resolves against whichever working folder is current; WorkingFolder points that
// at a fresh temporary folder, so Touch(kLocal) never writes into the real one.
constexpr const char* kLocal = "datas/kv2005-4.ogg";

// Creates any missing parent folders first; the cases only vary whether each copy exists, not what
// it holds.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "OggS";
}

// Runs the case in a fresh working folder and puts the old one back.
class WorkingFolder {
 public:
  WorkingFolder() : previous_(fs::current_path()) {
    // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array rather than
    // a string literal.
    char name[] = "/tmp/kv2005-default-music-XXXXXX";
    folder_ = mkdtemp(name);
    fs::current_path(folder_);
  }
  ~WorkingFolder() {
    // The old folder is restored before the temporary one is removed, so the process is never left
    // standing in a deleted folder.
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }

 private:
  fs::path previous_;
  fs::path folder_;
};

TEST(DefaultMusic, WorkingFolderFirstThenInstalledCopy) {
  struct Case {
    const char* what;
    bool local;
    bool installed;
    std::string expected;
  };
  const Case cases[] = {
      {"both: the working folder's, as the show", true, true, kLocal},
      {"only the installed copy", false, true, KV2005_INSTALLED_MUSIC},
      {"only the working folder's", true, false, kLocal},
      {"neither: the working folder's name for the failure message", false, false, kLocal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared at the start of every case so that a copy touched by an earlier case cannot leak
    // into one that expects none.
    fs::remove_all(KV2005_TEST_INSTALLED_DIR);
    if (c.installed) Touch(KV2005_INSTALLED_MUSIC);
    // Made after the installed copy and before the local one, so Touch(kLocal) lands in the
    // temporary folder, which goes away at the end of each pass.
    WorkingFolder folder;
    if (c.local) Touch(kLocal);

    EXPECT_EQ(capture::DefaultMusicFile(), c.expected);
    const capture::ParsedOptions parsed = capture::ParseOptions({"--stills", "30", "--png", "out"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.musicFile, c.expected);
  }
  fs::remove_all(KV2005_TEST_INSTALLED_DIR);
}

TEST(DefaultMusic, MusicOptionWinsOverBoth) {
  Touch(KV2005_INSTALLED_MUSIC);
  WorkingFolder folder;
  Touch(kLocal);
  for (const char* form : {"--music=mine.ogg", "--music"}) {
    std::vector<std::string> arguments = {"--png", "out", form};
    if (std::string(form) == "--music") arguments.push_back("mine.ogg");
    const capture::ParsedOptions parsed = capture::ParseOptions(arguments);
    ASSERT_EQ(parsed.error, "") << form;
    EXPECT_EQ(parsed.options.musicFile, "mine.ogg") << form;
  }
  fs::remove_all(KV2005_TEST_INSTALLED_DIR);
}

}  // namespace
