// main.cpp -- the show's entry point on every platform (on Windows, mingw's start-up
// calls it too). The show itself takes no arguments; the program only answers the two
// questions every installed command answers, and refuses anything else rather than
// ignoring a mistyped option.
#include <cstdio>
#include <cstring>

#include "app/program.h"

namespace {

constexpr const char* kHelp = R"(Usage: kv2005 [--help | --version]

The invitation intro to the Korvale 2005 demo party: a launch dialog asks for the
screen mode, then the show plays in sync with its music until Escape or the
window's close button. It reads its music from datas/kv2005-4.ogg under the
working folder, else beside the program.

  --help     this text
  --version  the program's version

The show itself takes no arguments.
Exit codes: 0 the show ended or could not play, 27 Escape during the show,
1 no display for the launch dialog, 2 bad arguments.
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("kv2005 " KV2005_VERSION "\n", stdout);
    return 0;
  }
  if (argc > 1) {
    int unknown = 1;
    while (unknown < argc && (std::strcmp(argv[unknown], "--help") == 0 ||
                              std::strcmp(argv[unknown], "--version") == 0)) {
      ++unknown;
    }
    if (unknown < argc) {
      std::fprintf(stderr, "kv2005: unknown argument '%s'; the show takes no arguments\n",
                   argv[unknown]);
    } else {
      std::fputs("kv2005: --help and --version go alone\n", stderr);
    }
    std::fputs("Try 'kv2005 --help'.\n", stderr);
    return 2;
  }
  return WinMain(nullptr, nullptr, "", 0);
}
