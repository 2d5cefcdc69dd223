// score.cpp -- the soundtrack's score and arrangement. The arrangement is one table of
// sections (bar ranges with the instruments that play in them); the score walks it bar
// by bar and has the instruments (instruments.h) play their notes into the buses,
// which the master bus (master_bus.h) mixes down.
//
// The scene changes of the show fall on bars: 8 (13.7 s, the invitation text rises),
// 16 (27.4 s, the cube lattice), 24 (41.1 s, the pictures), 34 (58.3 s, just before
// the slideshow at 58.6 s) and 72 (123.4 s, the tunnel). The kick is tuned so that its
// low band, around 43 Hz, reads clearly in the show's beat probe while nothing else
// in the mix does.
#include "tools/soundtrack/piece.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/soundtrack/instruments.h"
#include "tools/soundtrack/master_bus.h"

namespace soundtrack {
namespace {

// ---- Arrangement ----------------------------------------------------------

enum Voice : uint32_t {
  Kick = 1 << 0,
  Bass = 1 << 1,     // offbeat eighths
  Rolling = 1 << 2,  // rolling sixteenths between the kicks
  Hats = 1 << 3,
  OpenHat = 1 << 4,
  Clap = 1 << 5,
  Roll = 1 << 6,  // snare roll building into the next section
  Pad = 1 << 7,
  Arp = 1 << 8,
  Lead = 1 << 9,
  LeadHigh = 1 << 10,  // the lead doubled an octave up
  SoftLead = 1 << 11,  // the breakdown's long-note melody
  Riser = 1 << 12,
  Crash = 1 << 13,
};

struct Section {
  int firstBar, endBar;
  uint32_t voices;
  float brightnessFrom, brightnessTo;  // pad and arp filter cutoff across the section, Hz
  float hatLevel;
  bool slowHarmony;  // two bars per chord instead of one
};

constexpr uint32_t kGroove = Kick | Bass | Hats | OpenHat | Clap | Pad | Arp;
constexpr uint32_t kDrop = Kick | Rolling | Hats | OpenHat | Clap | Pad | Arp | Lead;

constexpr std::array kSections{
    // Intro: the title tumbles; pads open up, the arpeggio and hats creep in.
    Section{0, 4, Pad, 500.0f, 1200.0f, 0.0f, true},
    Section{4, 6, Pad | Arp | Hats, 1200.0f, 1800.0f, 0.35f, true},
    Section{6, 8, Pad | Arp | Hats | Riser, 1800.0f, 2400.0f, 0.5f, true},
    // The invitation text rises: the beat comes in.
    Section{8, 12, Kick | Bass | Hats | Pad | Arp | Crash, 1800.0f, 2600.0f, 0.7f, false},
    Section{12, 15, Kick | Bass | Hats | Clap | Pad | Arp, 2600.0f, 3200.0f, 0.8f, false},
    Section{15, 16, Kick | Bass | Hats | Roll | Pad | Arp | Riser, 3200.0f, 4000.0f, 0.8f, false},
    // The cube lattice: the drop, the kick drives the beat probe.
    Section{16, 24, kDrop | Crash, 4000.0f, 4000.0f, 1.0f, false},
    // The pictures: a breakdown, then a two-bar build.
    Section{24, 32, Pad | Arp | SoftLead | Crash, 1200.0f, 2600.0f, 0.0f, true},
    Section{32, 34, Pad | Arp | Hats | Roll | Riser, 2600.0f, 5000.0f, 0.6f, false},
    // The slideshow: a long groove, the lead returns, a short breath and a build.
    Section{34, 50, kGroove | Crash, 3000.0f, 3000.0f, 1.0f, false},
    Section{50, 66, kDrop | Crash, 4000.0f, 4000.0f, 1.0f, false},
    Section{66, 70, Pad | Arp | SoftLead, 1500.0f, 2500.0f, 0.0f, true},
    Section{70, 72, Pad | Arp | Hats | Roll | Riser, 2500.0f, 5000.0f, 0.6f, false},
    // The tunnel: the last and fullest drop.
    Section{72, 84, kDrop | LeadHigh | Crash, 4500.0f, 4500.0f, 1.0f, false},
    // Outro: the beat thins out, the last chord rings and fades.
    Section{84, 86, Kick | Bass | Hats | Pad | Arp, 3000.0f, 1200.0f, 0.5f, false},
    Section{86, 88, Pad | Crash, 1200.0f, 500.0f, 0.0f, true},
};

const Section& SectionOf(int bar) {
  for (const Section& section : kSections) {
    if (bar >= section.firstBar && bar < section.endBar) return section;
  }
  return kSections.back();
}

// ---- Harmony and melody ---------------------------------------------------

// A minor: Am, F, C, G.
constexpr std::array<std::array<int, 3>, 4> kPadChords{
    {{57, 60, 64}, {57, 60, 65}, {55, 60, 64}, {55, 59, 62}}};
constexpr std::array<int, 4> kBassRoots{45, 41, 48, 43};  // A2 F2 C3 G2: above the probe's band
constexpr std::array<std::array<int, 4>, 4> kArpTones{
    {{69, 72, 76, 81}, {65, 69, 72, 77}, {67, 72, 76, 79}, {67, 71, 74, 79}}};
constexpr std::array<int, 8> kArpOrder{0, 1, 2, 3, 2, 3, 1, 2};

struct Note {
  int step, length, pitch;  // sixteenths within the bar, MIDI pitch
};

// Eight bars over Am F C G Am F C G.
const std::array<std::vector<Note>, 8> kLeadPhrase{{
    {{0, 2, 69}, {2, 2, 72}, {4, 2, 76}, {6, 4, 81}, {10, 2, 79}, {12, 4, 76}},
    {{0, 2, 77}, {2, 2, 76}, {4, 2, 72}, {6, 4, 69}, {10, 2, 72}, {12, 4, 77}},
    {{0, 2, 79}, {2, 2, 76}, {4, 2, 72}, {6, 4, 67}, {10, 2, 72}, {12, 4, 76}},
    {{0, 2, 74}, {2, 2, 71}, {4, 2, 67}, {6, 4, 74}, {10, 2, 76}, {12, 2, 74}, {14, 2, 71}},
    {{0, 2, 69}, {2, 2, 72}, {4, 2, 76}, {6, 4, 81}, {10, 2, 83}, {12, 4, 84}},
    {{0, 4, 81}, {4, 2, 77}, {6, 4, 72}, {10, 2, 77}, {12, 4, 81}},
    {{0, 4, 79}, {4, 2, 76}, {6, 4, 72}, {10, 2, 76}, {12, 4, 79}},
    {{0, 2, 71}, {2, 2, 74}, {4, 4, 79}, {8, 2, 77}, {10, 2, 76}, {12, 4, 74}},
}};

// Eight bars over Am Am F F C C G G, for the breakdowns.
const std::array<std::vector<Note>, 8> kSoftPhrase{{
    {{0, 8, 76}, {8, 8, 72}},
    {{0, 12, 69}, {12, 4, 71}},
    {{0, 8, 72}, {8, 8, 77}},
    {{0, 12, 76}, {12, 4, 74}},
    {{0, 8, 72}, {8, 8, 76}},
    {{0, 12, 79}, {12, 4, 76}},
    {{0, 8, 74}, {8, 8, 71}},
    {{0, 16, 74}},
}};

int ChordOf(const Section& section, int bar) {
  const int offset = bar - section.firstBar;
  return (section.slowHarmony ? offset / 2 : offset) % 4;
}

// Cutoff of the pads and the arpeggio at this sample: each section moves it from its
// first to its last value.
float Brightness(int64_t sample) {
  const int bar = static_cast<int>(sample / kBar);
  const Section& section = SectionOf(bar);
  const float progress = static_cast<float>(sample - section.firstBar * kBar) /
                         static_cast<float>((section.endBar - section.firstBar) * kBar);
  return section.brightnessFrom *
         std::pow(section.brightnessTo / section.brightnessFrom, std::clamp(progress, 0.0f, 1.0f));
}

// ---- The score ------------------------------------------------------------

void RenderBar(Buses& buses, int bar) {
  const Section& section = SectionOf(bar);
  const uint32_t v = section.voices;
  const int64_t barStart = bar * kBar;
  const int chord = ChordOf(section, bar);
  const bool firstBarOfSection = bar == section.firstBar;
  const uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(bar + 1);

  if ((v & Crash) && firstBarOfSection) RenderCrash(buses, barStart, seed);
  if ((v & Riser) && firstBarOfSection) {
    RenderRiser(buses, barStart, (section.endBar - section.firstBar) * kBar, seed + 1);
  }
  if ((v & Pad) && (!section.slowHarmony || (bar - section.firstBar) % 2 == 0)) {
    const int bars = std::min(section.slowHarmony ? 2 : 1, section.endBar - bar);
    // Without the beat the pads carry the music, and rise to do so.
    const float level = (v & Kick) ? 0.04f : 0.07f;
    for (int pitch : kPadChords[chord])
      RenderPadNote(buses, barStart, bars * kBar, pitch, level, Brightness);
  }
  const int phraseBar = (bar - section.firstBar) % 8;
  if (v & (Lead | LeadHigh)) {
    for (const Note& note : kLeadPhrase[phraseBar]) {
      const int64_t start = barStart + note.step * kSixteenth;
      const int64_t held = note.length * kSixteenth - kSixteenth / 4;
      RenderLeadNote(buses, start, held, note.pitch, 0.09f);
      if (v & LeadHigh) RenderLeadNote(buses, start, held, note.pitch + 12, 0.035f);
    }
  }
  if (v & SoftLead) {
    for (const Note& note : kSoftPhrase[phraseBar]) {
      RenderLeadNote(buses, barStart + note.step * kSixteenth, note.length * kSixteenth, note.pitch,
                     0.1f);
    }
  }

  for (int step = 0; step < 16; ++step) {
    const int64_t at = barStart + step * kSixteenth;
    const int inBeat = step % 4;
    const uint32_t stepSeed = seed + 17u * static_cast<uint32_t>(step);
    if ((v & Kick) && inBeat == 0) RenderKick(buses, at, 0.95f, stepSeed);
    if ((v & Bass) && inBeat == 2) {
      RenderBass(buses, at, kSixteenth * 3 / 2, kBassRoots[chord], 0.8f);
    }
    if ((v & Rolling) && inBeat != 0) {
      const int pitch = kBassRoots[chord] + (inBeat == 3 ? 12 : 0);
      RenderBass(buses, at, kSixteenth * 5 / 6, pitch, inBeat == 2 ? 1.0f : 0.7f);
    }
    if (v & Hats) {
      const bool open = (v & OpenHat) && inBeat == 2;
      constexpr std::array<float, 4> accent{0.45f, 0.3f, 0.9f, 0.35f};
      RenderHat(buses, at, accent[inBeat] * section.hatLevel, open ? 0.09f : 0.025f,
                (step % 2 == 0) ? -0.25f : 0.25f, stepSeed + 3);
    }
    if ((v & Clap) && (step == 4 || step == 12)) RenderClap(buses, at, 1.0f, stepSeed + 5);
    if (v & Roll) {
      const float progress = static_cast<float>((bar - section.firstBar) * 16 + step) /
                             static_cast<float>((section.endBar - section.firstBar) * 16);
      const bool sparse = progress < 0.5f && section.endBar - section.firstBar > 1;
      if (!sparse || step % 2 == 0) RenderSnare(buses, at, 0.25f + 0.75f * progress, stepSeed + 7);
    }
    if (v & Arp) {
      const int pitch = kArpTones[chord][kArpOrder[step % 8]];
      RenderArpNote(buses, at, pitch, step % 4 == 0 ? 1.0f : 0.7f, (step % 2 == 0) ? -0.3f : 0.3f,
                    Brightness);
    }
  }
}

}  // namespace

StereoMix RenderPiece(float ceilingDecibels) {
  const size_t length = static_cast<size_t>(kBars * kBar);
  Buses buses(length);
  for (int bar = 0; bar < kBars; ++bar) RenderBar(buses, bar);
  return MixDown(buses, ceilingDecibels);
}

}  // namespace soundtrack
