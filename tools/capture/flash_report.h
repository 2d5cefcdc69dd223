// flash_report.h -- the capture's flash screening: the frames of the range go through
// the flash analysis (tools/flash) as they are drawn, and a table of the seconds and a
// verdict come out.
#pragma once

#include <cstdio>
#include <string>

#include "tools/flash/flash.h"

namespace capture {

// The table, one line per second of the range: the second, the worst flashes a second
// over a quarter of the screen (general, then saturated red), the whole frame's own
// flashes and luminance range, and FAIL where the second fails. The caller checks the
// stream for errors (the table is staged, staged_file.h).
void WriteFlashTable(const flash::Report& report, FILE* file);

// One line: the frames screened, the worst figures and where, and the failing seconds.
std::string FlashVerdict(const flash::Report& report, int fps);

}  // namespace capture
