// The whole show screened for flashing as a viewer sees it: every frame of a capture at
// 320x240 and 60 fps, with the real soundtrack driving the scenes and the beat probe.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/capture_support.h"
#include "tests/support/ogg_fixture.h"

namespace {

struct Row {
  long long second = -1;
  double general = 0.0;
  double red = 0.0;
  std::string verdict;
};

std::vector<Row> ReadTable(const std::string& text) {
  std::vector<Row> rows;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Row row;
    double wholeFrame = 0.0, minLuminance = 0.0, maxLuminance = 0.0;
    fields >> row.second >> row.general >> row.red >> wholeFrame >> minLuminance >> maxLuminance;
    fields >> row.verdict;
    rows.push_back(row);
  }
  return rows;
}

TEST(ShowFlashes, NoSecondOfTheWholeShowFlashesMoreThanThreeTimesOverAQuarterOfTheScreen) {
  const std::string folder = capture_test::MakeTempFolder();
  const std::string table = folder + "/flashes.tsv";
  const capture_test::RunResult run = capture_test::RunCapture(
      {"--music", KV_SOUNDTRACK_FILE, "--size", "320x240", "--fps", "60", "--flash", table});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("no second fails"), std::string::npos) << run.err;

  const std::vector<Row> rows = ReadTable(capture_test::ReadFile(table));
  // Every second from the start of the music to the tunnel's tail after it.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().second, 0);
  EXPECT_GT(rows.back().second, 180);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(row.second, static_cast<long long>(i));
    EXPECT_LE(row.general, 3.0) << "second " << row.second;
    EXPECT_LE(row.red, 3.0) << "second " << row.second;
    EXPECT_EQ(row.verdict, "") << "second " << row.second;
  }
}

// A soundtrack whose beat band (43 Hz, what the lattice's probe hears) pulses five times
// a second through the cube scene: the lattice jolts away and back on every pulse, which
// the capture must find, name and exit with 3 for, table and all.
TEST(CaptureFlashScreening, ALatticeJoltingFiveTimesASecondFailsAndTheCaptureSaysSo) {
  constexpr int kRate = 44100;
  constexpr double kFrom = 27.6, kPulsing = 3.0;
  std::vector<float> pulses(static_cast<size_t>(kPulsing * kRate));
  for (size_t i = 0; i < pulses.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const bool on = std::fmod(t, 0.2) < 0.1;
    pulses[i] = on ? static_cast<float>(0.9 * std::sin(2.0 * std::numbers::pi * 43.07 * t)) : 0.0f;
  }
  const std::string folder = capture_test::MakeTempFolder();
  const std::string music = folder + "/pulses.ogg";
  ASSERT_TRUE(fixture::WriteOggVorbis(
      music,
      {fixture::Join({fixture::Silence(kFrom, kRate), pulses, fixture::Silence(1.0, kRate)})},
      kRate));
  const std::string table = folder + "/flashes.tsv";
  const capture_test::RunResult run = capture_test::RunCapture(
      {"--music", music, "--size", "64x48", "--from", "27.6", "--to", "30.6", "--flash", table});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_NE(run.err.find("FAILS in second"), std::string::npos) << run.err;
  const std::vector<Row> rows = ReadTable(capture_test::ReadFile(table));
  ASSERT_EQ(rows.size(), 4u);  // seconds 27 to 30
  EXPECT_EQ(rows.front().second, 27);
  EXPECT_EQ(rows[2].verdict, "FAIL");
  EXPECT_GT(rows[2].general, 3.0);
}

TEST(CaptureFlashScreening, ATableThatCannotBeWrittenIsAFailure) {
  const std::string folder = capture_test::MakeTempFolder();
  std::ofstream(folder + "/plain-file") << "not a folder";
  const std::string music = folder + "/quiet.ogg";
  ASSERT_TRUE(fixture::WriteOggVorbis(music, {fixture::Silence(2.0, 44100)}, 44100));
  const capture_test::RunResult run = capture_test::RunCapture(
      {"--music", music, "--size", "32x24", "--to", "1", "--flash", folder + "/plain-file/t.tsv"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("cannot write the flash table"), std::string::npos) << run.err;
}

}  // namespace
