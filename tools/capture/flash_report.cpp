// flash_report.cpp -- the flash screening's table and verdict.
#include "tools/capture/flash_report.h"

#include <cstdio>

namespace capture {

namespace {

// "28-32, 124, 130-183": runs of whole seconds.
std::string SecondRuns(const std::vector<long long>& seconds) {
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
    i = j + 1;
  }
  return text;
}

}  // namespace

void WriteFlashTable(const flash::Report& report, FILE* file) {
  std::fprintf(file, "second\tgeneral\tred\twhole_frame\tmin_luminance\tmax_luminance\tverdict\n");
  for (const flash::Second& s : report.seconds) {
    std::fprintf(file, "%lld\t%.1f\t%.1f\t%.1f\t%.3f\t%.3f\t%s\n", s.second, s.general, s.red,
                 s.wholeFrame, s.minLuminance, s.maxLuminance, s.Fails() ? "FAIL" : "");
  }
}

std::string FlashVerdict(const flash::Report& report, int fps) {
  const auto at = [fps](long long frame) {
    return frame < 0 ? 0.0 : static_cast<double>(frame) / fps;
  };
  char line[256];
  std::snprintf(line, sizeof line,
                "flash screening of %lld frames: at worst %.1f flashes a second over a quarter "
                "of the screen (%.2f s), %.1f saturated red (%.2f s); ",
                report.frames, report.worstGeneral, at(report.worstGeneralFrame), report.worstRed,
                at(report.worstRedFrame));
  std::string verdict = line;
  if (report.Passed()) {
    verdict += "no second fails";
  } else {
    verdict += report.failingSeconds.size() > 1 ? "FAILS in seconds " : "FAILS in second ";
    verdict += SecondRuns(report.failingSeconds);
  }
  return verdict;
}

}  // namespace capture
