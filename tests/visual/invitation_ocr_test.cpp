// invitation_ocr_test.cpp -- the invitation read as a viewer meets it: every line of the
// rising text, with the tumbling title running through it, read by OCR (tesseract) in
// every frame from the moment its last line has risen into view until the intro ends.
// The frames are drawn by kv2005-capture at 800x600 over the real soundtrack, every
// quarter of a second; each is turned into black lettering on white (its luminance
// thresholded, as a viewer's eye separates the white text from the dimmer lines behind
// it) and read line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/capture_support.h"
#include "tools/capture/png_file.h"

namespace {

using capture::RgbImage;

// The slide of the invitation overlay: it starts a screen below its resting place at the
// gate and rises by 0.125 of its half-size a second; the intro ends at 27.45 s.
constexpr double kGate = 13.73;
constexpr double kSlidePerSecond = 0.125;
constexpr double kIntroEnd = 27.45;
constexpr double kStep = 0.25;

struct InvitationLine {
  const char* text;
  bool key;  // the party's name, dates or place
};

const InvitationLine kLines[] = {
    {"KORVALE 2005", true},
    {"the demo party by the sea", false},
    {"5 - 7 August 2005", true},
    {"Harbour Hall, Korvale", true},
    {"demo \u00b7 64k \u00b7 4k \u00b7 music \u00b7 graphics", false},
    {"photo \u00b7 wild \u00b7 live acts \u00b7 seminars", false},
    {"sauna \u00b7 barbecue \u00b7 sleeping area", false},
    {"Bring your machine and your friends.", false},
};

// Letters and digits only, lower case: OCR reads the middle dots and the spacing of a
// line in many ways, and neither carries the invitation's meaning.
std::string Normalise(const std::string& text) {
  std::string out;
  for (const unsigned char c : text)
    if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
  return out;
}

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A line reads when some line of the OCR's output holds it with at most one misread
// letter in fifteen; its digits (the year, the dates) must all be right.
bool Reads(const std::vector<std::string>& ocrLines, const std::string& expected) {
  const std::string want = Normalise(expected);
  std::string wantDigits;
  for (const char c : want)
    if (std::isdigit(static_cast<unsigned char>(c))) wantDigits += c;
  const size_t allowed = want.size() / 15;
  for (const std::string& line : ocrLines) {
    const std::string got = Normalise(line);
    if (got.size() + allowed < want.size()) continue;
    // The best-matching stretch of the OCR line, so that a stray mark read beside the line
    // does not count against it.
    for (size_t from = 0; from + want.size() <= got.size() + allowed; ++from) {
      for (size_t length = want.size() > allowed ? want.size() - allowed : 0;
           length <= want.size() + allowed && from + length <= got.size(); ++length) {
        const std::string part = got.substr(from, length);
        if (EditDistance(part, want) > allowed) continue;
        std::string digits;
        for (const char c : part)
          if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
        if (digits == wantDigits) return true;
      }
    }
  }
  return false;
}

// The invitation picture's lowest row holding ink, from the top (the build's 183.bmp:
// 24-bit, bottom-up, 512 x 512).
int LowestInkRow() {
  std::ifstream file(std::string(KV_BITMAP_DIR) + "/183.bmp", std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
  constexpr int kSide = 512;
  if (bytes.size() < 54 + size_t(kSide) * kSide * 3) return -1;
  for (int y = kSide - 1; y >= 0; --y) {
    const size_t row = 54 + size_t(kSide - 1 - y) * kSide * 3;
    for (size_t i = 0; i < size_t(kSide) * 3; ++i)
      if (bytes[row + i] > 8) return y;
  }
  return -1;
}

// Black lettering on white at twice the size (bilinear), as a binary PGM: what is
// brighter than 62 % luminance is lettering.
bool WriteThresholded(const RgbImage& image, const std::string& path) {
  const auto luminance = [&](int x, int y) {
    x = std::clamp(x, 0, image.width - 1);
    y = std::clamp(y, 0, image.height - 1);
    const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
  };
  const int width = 2 * image.width, height = 2 * image.height;
  std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double sx = (x + 0.5) / 2.0 - 0.5, sy = (y + 0.5) / 2.0 - 0.5;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      const double value = (1 - fy) * ((1 - fx) * luminance(x0, y0) + fx * luminance(x0 + 1, y0)) +
                           fy * ((1 - fx) * luminance(x0, y0 + 1) + fx * luminance(x0 + 1, y0 + 1));
      out += value > 0.62 * 255.0 ? char(0) : char(255);
    }
  std::ofstream file(path, std::ios::binary);
  file << out;
  return bool(file);
}

std::vector<std::string> Ocr(const std::string& path, std::string& error) {
  const std::string command = "tesseract '" + path + "' stdout --psm 4 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  if (pipe != nullptr) {
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    if (pclose(pipe) != 0) error = "tesseract failed: " + text;
  } else {
    error = "cannot run tesseract";
  }
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    if (!Normalise(line).empty()) lines.push_back(line);
  return lines;
}

TEST(InvitationOcr, EveryLineReadsWheneverTheWholeInvitationIsOnScreen) {
  // Picture row r of the overlay lies at 1 - 2r/512 from its centre, which rests at
  // -slide; the last line is in view once that row is at the screen's bottom edge or above.
  const int lowest = LowestInkRow();
  ASSERT_GT(lowest, 256) << "cannot read " << KV_BITMAP_DIR << "/183.bmp";
  const double slideThen = 2.0 - 2.0 * (lowest + 1) / 512.0;
  const double inView = kGate + (1.0 - slideThen) / kSlidePerSecond + 1.0 / 60.0;
  std::vector<double> times;
  for (double t = std::ceil(inView / kStep) * kStep; t < kIntroEnd; t += kStep) times.push_back(t);
  ASSERT_GE(times.size(), 10u) << "the invitation is whole on screen from " << inView << " s";

  const std::string folder = capture_test::MakeTempFolder();
  std::string stills;
  for (const double t : times) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%.3f", stills.empty() ? "" : ",", t);
    stills += text;
  }
  const capture_test::RunResult run =
      capture_test::RunCapture({"--music", KV_SOUNDTRACK_FILE, "--size", "800x600", "--fps", "60",
                                "--png", folder, "--stills", stills});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::vector<int> readIn(std::size(kLines), 0);
  for (const double t : times) {
    char name[16];
    std::snprintf(name, sizeof name, "%.3f", t);
    RgbImage image;
    ASSERT_TRUE(capture::ReadPng(folder + "/" + name + ".png", image)) << name;
    const std::string thresholded = folder + "/" + name + ".pgm";
    ASSERT_TRUE(WriteThresholded(image, thresholded));
    std::string error;
    const std::vector<std::string> ocr = Ocr(thresholded, error);
    ASSERT_EQ(error, "") << "the OCR needs tesseract (Debian's tesseract-ocr)";
    std::string unread;
    for (size_t i = 0; i < std::size(kLines); ++i) {
      const bool reads = Reads(ocr, kLines[i].text);
      readIn[i] += reads;
      if (!reads) unread += std::string("\n  \"") + kLines[i].text + "\"";
    }
    std::string read;
    for (const std::string& line : ocr) read += "\n  " + line;
    EXPECT_EQ(unread, "") << "at " << name << " s these lines do not read:" << unread
                          << "\nthe OCR read:" << read;
  }
  for (size_t i = 0; i < std::size(kLines); ++i) {
    if (kLines[i].key) {
      EXPECT_EQ(readIn[i], int(times.size())) << kLines[i].text;
    }
  }
}

// The reading itself: a line reads through a misread letter in fifteen, not through two,
// never through a wrong digit, and not from a line that holds only part of it.
TEST(InvitationOcr, ALineReadsThroughOneMisreadLetterButNoWrongDigit) {
  struct Case {
    const char* ocr;
    const char* expected;
    bool reads;
  };
  const Case cases[] = {
      {"Harbour Hall, Korvale", "Harbour Hall, Korvale", true},
      {"Harbour Halt, Korvale", "Harbour Hall, Korvale", true},
      {"Harbour Halt, Korvate", "Harbour Hall, Korvale", false},
      {"5-7 August 2005", "5 - 7 August 2005", true},
      {"5 - 7 August 2006", "5 - 7 August 2005", false},
      {"KORVALE 2005 —", "KORVALE 2005", true},
      {"KORVALF 2005", "KORVALE 2005", false},
      {"demo : 64k - 4k + music « graphics",
       "demo \u00b7 64k \u00b7 4k \u00b7 music \u00b7 graphics", true},
      {"Bring your machine", "Bring your machine and your friends.", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Reads({c.ocr}, c.expected), c.reads) << c.ocr;
}

}  // namespace
