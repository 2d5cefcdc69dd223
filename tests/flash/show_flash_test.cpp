// The whole show screened for flashing as a viewer sees it: every frame of a capture at
// 320x240 and 60 fps, with the real soundtrack driving the scenes and the beat probe.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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
  double difference = 0.0;
  double extended = 0.0;
  double pattern = 0.0;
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
    fields >> row.difference >> row.extended >> row.pattern >> row.verdict;
    rows.push_back(row);
  }
  return rows;
}

TEST(ShowFlashes, NoSecondOfTheWholeShowFailsARule) {
  const std::string folder = capture_test::MakeTempFolder();
  const std::string table = folder + "/flashes.tsv";
  const capture_test::RunResult run = capture_test::RunCapture(
      {"--music", KV_SOUNDTRACK_FILE, "--size", "320x240", "--fps", "60", "--flash", table});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("FAILS"), std::string::npos) << run.err;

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
    EXPECT_LE(row.difference, 3.0) << "second " << row.second;
    EXPECT_LE(row.extended, 4.0) << "second " << row.second;
    EXPECT_LT(row.pattern, 0.25) << "second " << row.second;
    EXPECT_EQ(row.verdict, "") << "second " << row.second;
  }
}

// Soundtracks whose beat band (43 Hz, what the lattice's probe hears) pulses through the
// cube scene: the lattice jolts away and back on every pulse, which the capture must
// find, name by its rule and exit with 3 for, table and all.
struct Pulsing {
  std::string name;
  double period;       // seconds from one pulse to the next
  double seconds;      // of pulsing, from 27.6 s, the lattice in view
  std::string rule;    // the verdict line that must fail
  std::string column;  // the table's figure that goes over its limit
};

class PulsingLattice : public testing::TestWithParam<Pulsing> {};

TEST_P(PulsingLattice, JoltsOnEveryPulseFailAndTheCaptureSaysSo) {
  const Pulsing& p = GetParam();
  constexpr int kRate = 44100;
  constexpr double kFrom = 27.6;
  std::vector<float> pulses(static_cast<size_t>(p.seconds * kRate));
  for (size_t i = 0; i < pulses.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const bool on = std::fmod(t, p.period) < 0.1;
    pulses[i] = on ? static_cast<float>(0.9 * std::sin(2.0 * std::numbers::pi * 43.07 * t)) : 0.0f;
  }
  const std::string folder = capture_test::MakeTempFolder();
  const std::string music = folder + "/pulses.ogg";
  ASSERT_TRUE(fixture::WriteOggVorbis(
      music,
      {fixture::Join({fixture::Silence(kFrom, kRate), pulses, fixture::Silence(1.0, kRate)})},
      kRate));
  const std::string table = folder + "/flashes.tsv";
  char to[16];
  std::snprintf(to, sizeof to, "%.1f", kFrom + p.seconds);
  const capture_test::RunResult run = capture_test::RunCapture(
      {"--music", music, "--size", "64x48", "--from", "27.6", "--to", to, "--flash", table});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  // Each rule has its verdict line; the one broken names the seconds.
  for (const char* line :
       {"flash screening of ", "flash screening by area: ",
        "flash screening for sustained flashing: ", "flash screening for patterns: "}) {
    EXPECT_NE(run.err.find(std::string("kv2005-capture: ") + line), std::string::npos) << line;
  }
  const size_t ruleLine = run.err.find(p.rule);
  ASSERT_NE(ruleLine, std::string::npos) << run.err;
  const std::string verdict = run.err.substr(ruleLine, run.err.find('\n', ruleLine) - ruleLine);
  EXPECT_NE(verdict.find("FAILS in second"), std::string::npos) << verdict;

  const std::vector<Row> rows = ReadTable(capture_test::ReadFile(table));
  ASSERT_EQ(rows.size(), static_cast<size_t>(std::floor(kFrom + p.seconds)) - 27 + 1);
  EXPECT_EQ(rows.front().second, 27);
  bool failed = false;
  for (const Row& row : rows) {
    const double figure =
        p.column == "general" ? std::max(row.general, row.difference) : row.extended;
    const double limit = p.column == "general" ? 3.0 : 4.0;
    EXPECT_EQ(row.verdict == "FAIL", figure > limit) << "second " << row.second;
    failed = failed || figure > limit;
  }
  EXPECT_TRUE(failed);
}

INSTANTIATE_TEST_SUITE_P(Pulses, PulsingLattice,
                         testing::Values(
                             // Five a second for 3 s: over the count.
                             Pulsing{"FiveASecond", 0.2, 3.0, "flash screening of ", "general"},
                             // A kick on every beat at 140 BPM for 10 s: 2.33 a second, under the
                             // count, but sustained.
                             Pulsing{"EveryBeatAt140Bpm", 60.0 / 140.0, 10.0,
                                     "flash screening for sustained", "extended"}),
                         [](const testing::TestParamInfo<Pulsing>& param) {
                           return param.param.name;
                         });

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
