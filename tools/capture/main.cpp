// main.cpp -- kv2005-capture: the show rendered offline to PNG frames or an MP4 video.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/capture/capture.h"
#include "tools/capture/options.h"
#include "tools/capture/show_bitmaps.h"
#include "tools/capture/stop.h"

// Arguments are parsed first, so help, version and bad arguments return before the show's bitmaps
// are loaded or stop handlers are installed.
int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const capture::ParsedOptions parsed = capture::ParseOptions(arguments);
  // Any parse error ends the program with exit code 2 and a hint to run --help.
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "kv2005-capture: %s\nTry 'kv2005-capture --help'.\n",
                 parsed.error.c_str());
    return capture::kExitBadArguments;
  }
  if (parsed.options.help) {
    std::fputs(capture::HelpText(), stdout);
    return capture::kExitDone;
  }
  if (parsed.options.version) {
    std::fputs(capture::VersionText(), stdout);
    return capture::kExitDone;
  }
  std::string error;
  // A bitmap load failure is reported and ends with exit code 1 before any capture begins.
  if (!capture::LoadShowBitmaps(error)) {
    std::fprintf(stderr, "kv2005-capture: %s\n", error.c_str());
    return capture::kExitFailed;
  }
  // Stop handlers are installed only once the arguments and bitmaps are in place, right before the
  // capture runs.
  capture::InstallStopHandlers();
  return capture::RunCapture(parsed.options);
}
