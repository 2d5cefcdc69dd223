// flash_report.h -- the capture's flash screening: the frames of the range go through
// the flash analysis (tools/flash) as they are drawn, and a table of the seconds and a
// verdict come out.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/capture/options.h"
#include "tools/flash/flash.h"

namespace capture {

// The table, one line per second of the range: the second, the worst flashes a second
// over a quarter of the screen by 10x10 blocks (general, then saturated red), the whole
// frame's own flashes and luminance range, the flashes a second by frame differences,
// the seconds of the last five in the sustained-flashing band, the share of the screen
// striped for half a second, and FAIL where the second fails a rule. The caller checks
// the stream for errors (the table is staged, staged_file.h).
void WriteFlashTable(const flash::Report& report, FILE* file);

// The verdict, a line for each rule, each starting "flash screening": the frames
// screened, the worst figures and where, and the seconds that fail the rule (the count
// rule, then the two area measures side by side, the sustained-flashing rule, the
// pattern rule).
std::vector<std::string> FlashVerdict(const flash::Report& report, const FrameRate& fps);

}  // namespace capture
