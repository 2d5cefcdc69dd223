// flash_report.cpp -- the flash screening's table and verdict.
#include "tools/capture/flash_report.h"

#include <cstdio>

namespace capture {

namespace {

// "28-32, 124, 130-183": runs of whole seconds.
std::string SecondRuns(const std::vector<long long>& seconds) {
  // Collapses the list into runs, where a value one more than the one before it extends the
  // current run and any other value starts a new one, so {28, 29, 30, 124} gives "28-30, 124" and
  // an empty list gives an empty string.
  std::string text;
  for (size_t i = 0; i < seconds.size();) {
    size_t j = i;
    while (j + 1 < seconds.size() && seconds[j + 1] == seconds[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(seconds[i]);
    if (j > i) {
      text += '-';
      text += std::to_string(seconds[j]);
    }
    // Jumps past the whole run, so every value is visited once.
    i = j + 1;
  }
  return text;
}

}  // namespace

// Writes a tab-separated header row and then one row per second of the report; the last column is
// "FAIL" or left empty for a passing second.
void WriteFlashTable(const flash::Report& report, FILE* file) {
  std::fprintf(file,
               "second\tgeneral\tred\twhole_frame\tmin_luminance\tmax_luminance\tdifference\t"
               "extended\tpattern\tverdict\n");
  for (const flash::Second& s : report.seconds) {
    std::fprintf(file, "%lld\t%.1f\t%.1f\t%.1f\t%.3f\t%.3f\t%.1f\t%.2f\t%.2f\t%s\n", s.second,
                 s.general, s.red, s.wholeFrame, s.minLuminance, s.maxLuminance, s.difference,
                 s.extended, s.pattern, s.Fails() ? "FAIL" : "");
  }
}

std::vector<std::string> FlashVerdict(const flash::Report& report, const FrameRate& fps) {
  // Turns a frame index into seconds on the capture's grid; a negative frame index prints as 0.00
  // s.
  const auto at = [&fps](long long frame) { return frame < 0 ? 0.0 : fps.Seconds(frame); };
  const auto seconds = [](const std::vector<long long>& failing) {
    // Names the failing seconds as runs, with a singular or plural wording by count.
    if (failing.empty()) return std::string("no second fails");
    return (failing.size() > 1 ? "FAILS in seconds " : "FAILS in second ") + SecondRuns(failing);
  };
  // The worse of the two area measures decides the count.
  const bool byDifference = report.worstDifference > report.worstGeneral;
  // A tie goes to the block measure, since only a strictly larger difference figure takes over.
  const double general = byDifference ? report.worstDifference : report.worstGeneral;
  const long long generalFrame =
      byDifference ? report.worstDifferenceFrame : report.worstGeneralFrame;
  // snprintf truncates any line longer than the buffer instead of overrunning it.
  char line[320];
  std::snprintf(line, sizeof line,
                "flash screening of %lld frames: at worst %.1f flashes a second over a quarter "
                "of the screen (%.2f s), %.1f saturated red (%.2f s); ",
                report.frames, general, at(generalFrame), report.worstRed,
                at(report.worstRedFrame));
  // The first verdict line is the count rule, whose failing seconds come from countFailingSeconds.
  std::vector<std::string> verdict{line + seconds(report.countFailingSeconds)};
  std::snprintf(line, sizeof line,
                "flash screening by area: at worst %.1f flashes a second over a quarter of the "
                "screen in 10x10 blocks (%.2f s), %.1f in the pixels changed since the frame "
                "before (%.2f s)",
                report.worstGeneral, at(report.worstGeneralFrame), report.worstDifference,
                at(report.worstDifferenceFrame));
  verdict.emplace_back(line);
  std::snprintf(line, sizeof line,
                "flash screening for sustained flashing: at worst %.2f s of the last 5 at 2 "
                "flashes a second or more over a quarter of the screen (%.2f s; more than 4 "
                "fails); ",
                report.worstExtended, at(report.worstExtendedFrame));
  verdict.push_back(line + seconds(report.extendedFailingSeconds));
  std::snprintf(line, sizeof line,
                "flash screening for patterns: at worst %.0f %% of the screen in regular "
                "stripes for half a second (%.2f s; a quarter fails); ",
                100.0 * report.worstPattern, at(report.worstPatternFrame));
  verdict.push_back(line + seconds(report.patternFailingSeconds));
  return verdict;
}

}  // namespace capture
