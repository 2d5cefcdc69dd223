// The whole show screened for flashing as a viewer sees it: every frame of a capture at
// 320x240 and 60 fps, with the real soundtrack driving the scenes and the beat probe.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/capture_support.h"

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

}  // namespace
