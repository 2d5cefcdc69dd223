// main.cpp -- kv2005-make-soundtrack: renders the show's music and encodes it.
// Usage: kv2005-make-soundtrack OUTPUT.ogg (or --help, --version)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "tools/soundtrack/dsp.h"
#include "tools/soundtrack/ogg_writer.h"
#include "tools/soundtrack/piece.h"

namespace {

constexpr const char* kUsage = "Usage: kv2005-make-soundtrack OUTPUT.ogg\n";
constexpr const char* kHelp = R"(
Renders the show's music and encodes it as Ogg Vorbis into OUTPUT.ogg (the folders
above it are made), then prints its length, its peak and how long each step took.

  --help     this text
  --version  the program's version
)";

}  // namespace

int main(int argc, char** argv) {
  // The first argument, or an empty view when there is none, so the option checks below need no
  // separate count test.
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && first == "--help") {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (argc == 2 && first == "--version") {
    std::puts("kv2005-make-soundtrack " KV2005_VERSION);
    return 0;
  }
  // An option it does not know is refused, never taken for the output's name.
  for (int i = 1; i < argc; ++i) {
    // Any argument starting with '-' is refused with exit code 2, even when a valid output name is
    // also given.
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "kv2005-make-soundtrack: unknown option '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Steady-clock marks before rendering, after rendering and after encoding give the two durations
  // printed at the end.
  const auto started = std::chrono::steady_clock::now();
  // -2.8 dBFS leaves the encoder room for its overshoots, which the accents' sharp
  // broadband onsets make large, below -1 dBFS.
  const soundtrack::StereoMix mix = soundtrack::RenderPiece(-2.8f);
  const auto rendered = std::chrono::steady_clock::now();

  const std::filesystem::path output = argv[1];
  if (output.has_parent_path()) std::filesystem::create_directories(output.parent_path());
  // The encoder's rate is the synthesiser's kRate, so the samples go in without resampling.
  const ogg::VorbisSettings settings{.rate = soundtrack::kRate,
                                     .quality = 0.4f,
                                     .serial = 2005,
                                     .title = "kv2005 invitation soundtrack"};
  // A failed write exits with 1, kept apart from the usage errors' 2.
  if (!ogg::WriteVorbis(output.string(), {mix.left, mix.right}, settings)) {
    std::fprintf(stderr, "kv2005-make-soundtrack: cannot write %s\n", argv[1]);
    return 1;
  }
  const auto encoded = std::chrono::steady_clock::now();
  using Seconds = std::chrono::duration<double>;
  double peakSeconds = 0.0;
  // Peak scans both channels for the largest absolute sample and stores its time, sample index
  // divided by kRate, in peakSeconds.
  const float peak = soundtrack::Peak(mix, &peakSeconds);
  std::printf("%s: %.2f s, peak %.2f dBFS at %.2f s; rendered in %.2f s, encoded in %.2f s\n",
              argv[1], static_cast<double>(mix.left.size()) / soundtrack::kRate,
              20.0 * std::log10(peak), peakSeconds, Seconds(rendered - started).count(),
              Seconds(encoded - rendered).count());
  // deepestReduction is the limiter's smallest gain (1 when it never acted), so its negated
  // decibels read as a positive cut; limitedShare is the fraction of samples whose gain fell below
  // 0.89.
  std::printf("limiter: down by up to %.1f dB, by more than 1 dB on %.1f%% of the piece\n",
              -20.0 * std::log10(mix.deepestReduction), 100.0 * mix.limitedShare);
  return 0;
}
