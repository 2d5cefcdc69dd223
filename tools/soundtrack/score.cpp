// score.cpp -- the soundtrack's score and arrangement. The arrangement is one table of
// sections (beat counts with the instruments that play in them and the accent that
// opens them); the score walks it bar by bar and has the instruments (instruments.h)
// play their notes into the buses, which the master bus (master_bus.h) mixes down.
//
// The show's times are fixed and no one tempo fits them, so the music follows: each
// section that opens on a change of the show is pinned there, and the beats between two
// pins share the time between them evenly (a tempo map within 2.1 % of 140 BPM, and
// 140 itself through the cube scene). Where a picture's time is not a whole number of
// bars, the section ends on a short fill bar. Every pinned downbeat gets a crash and
// an impact (and mostly a stab), starting on its exact sample; the rhythm stops for
// the eighth before it, and risers and rolls lead into it. The kick is tuned so that
// its low band, around 43 Hz, reads clearly in the show's beat probe while nothing
// else in the mix does; through the cube scene only the kicks on beats 1 and 3 do,
// those on 2 and 4 being played light under a harder clap.
#include <algorithm>
#include <array>
#include <cmath>

#include "tools/soundtrack/instruments.h"
#include "tools/soundtrack/master_bus.h"
#include "tools/soundtrack/piece.h"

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
  Riser = 1 << 12,     // ends on the next section's downbeat
  // What opens a section, on its first sample.
  Crash = 1 << 13,
  Impact = 1 << 14,
  Stab = 1 << 15,
  // The kicks on beats 2 and 4 are played light, under the clap, below the beat probe's
  // threshold: the cube lattice jolts on beats 1 and 3 only, a throw every 0.86 s
  // rather than a strobe on every beat.
  LightBackbeat = 1 << 16,
};

enum class Harmony { Bars, TwoBars, Cadence, Final };

struct Section {
  double pin;  // seconds of the first downbeat, or 0 to follow the tempo map
  int beats;   // bars of four, the remainder a shorter last bar
  uint32_t voices;
  float brightnessFrom, brightnessTo;  // pad and arp filter cutoff across the section, Hz
  float hatLevel;
  Harmony harmony;
};

constexpr uint32_t kGroove = Kick | Bass | Hats | OpenHat | Clap | Pad | Arp;
constexpr uint32_t kDrop = Kick | Rolling | Hats | OpenHat | Clap | Pad | Arp | Lead;
constexpr uint32_t kHit = Crash | Impact;
constexpr uint32_t kBigHit = Crash | Impact | Stab;

constexpr std::array kSections{
    // Intro: the title tumbles; pads open up, the arpeggio and hats creep in.
    Section{0.0, 16, Pad, 500.0f, 1200.0f, 0.0f, Harmony::TwoBars},
    Section{0.0, 8, Pad | Arp | Hats, 1200.0f, 1800.0f, 0.35f, Harmony::TwoBars},
    Section{0.0, 8, Pad | Arp | Hats | Riser, 1800.0f, 2400.0f, 0.5f, Harmony::TwoBars},
    // The invitation text rises: the beat comes in.
    Section{13.73, 16, Kick | Bass | Hats | Pad | Arp | kHit, 1800.0f, 2600.0f, 0.7f,
            Harmony::Bars},
    Section{0.0, 12, Kick | Bass | Hats | Clap | Pad | Arp, 2600.0f, 3200.0f, 0.8f, Harmony::Bars},
    Section{0.0, 4, Kick | Bass | Hats | Roll | Pad | Arp | Riser, 3200.0f, 4000.0f, 0.8f,
            Harmony::Bars},
    // The cube lattice: the drop, the kick drives the beat probe.
    Section{sceneChanges.cubeLattice, 32, kDrop | LightBackbeat | kBigHit, 4000.0f, 4000.0f, 1.0f,
            Harmony::Bars},
    // The pictures: a breakdown; the second picture starts the build.
    Section{sceneChanges.pictures, 25, Pad | Arp | SoftLead | kBigHit, 1200.0f, 2600.0f, 0.0f,
            Harmony::TwoBars},
    Section{secondPictureChange, 16, Pad | Arp | Hats | Roll | Riser | kHit, 2600.0f, 5000.0f,
            0.45f, Harmony::Bars},
    // The slideshow, a phrase per picture: the groove, the lead, the drop, a breakdown
    // over two pictures and the build into the tunnel.
    Section{sceneChanges.slideshow, 15, kGroove | kBigHit, 3000.0f, 3000.0f, 1.0f, Harmony::Bars},
    Section{slideChanges[0], 14, kGroove | kBigHit, 3000.0f, 3400.0f, 1.0f, Harmony::Bars},
    Section{slideChanges[1], 16, kGroove | Lead | kBigHit, 3400.0f, 4000.0f, 1.0f, Harmony::Bars},
    Section{slideChanges[2], 16, kDrop | kBigHit, 4000.0f, 4000.0f, 1.0f, Harmony::Bars},
    Section{slideChanges[3], 14, kDrop | LeadHigh | kBigHit, 4000.0f, 4000.0f, 1.0f, Harmony::Bars},
    Section{slideChanges[4], 21, kDrop | LeadHigh | kBigHit, 4000.0f, 4500.0f, 1.0f, Harmony::Bars},
    Section{slideChanges[5], 19, Pad | Arp | SoftLead | kBigHit, 1500.0f, 2200.0f, 0.0f,
            Harmony::TwoBars},
    Section{slideChanges[6], 19, Pad | Arp | SoftLead | Hats | kHit, 2200.0f, 2800.0f, 0.3f,
            Harmony::TwoBars},
    Section{slideChanges[7], 17, Pad | Arp | Hats | Roll | Riser | kHit, 2800.0f, 5000.0f, 0.45f,
            Harmony::Bars},
    // The tunnel: the last and fullest drop.
    Section{sceneChanges.tunnel, 64, kDrop | LeadHigh | kBigHit, 4500.0f, 4500.0f, 1.0f,
            Harmony::Bars},
    // Outro: the beat thins out, the harmony turns home (F G E Am) and the last chord
    // rings out.
    Section{0.0, 16, Kick | Bass | Hats | Pad | Arp | Crash, 3000.0f, 1800.0f, 0.5f, Harmony::Bars},
    Section{0.0, 12, Pad | Arp | SoftLead | Crash, 1800.0f, 1200.0f, 0.0f, Harmony::Cadence},
    Section{0.0, 8, Pad | SoftLead | kHit, 1200.0f, 600.0f, 0.0f, Harmony::Final},
};

// The kick's velocities: the full kick's low band reads far above the beat probe's
// threshold, the light one's well below it (kv2005-probe-report gives both levels).
constexpr float kFullKick = 0.95f;
constexpr float kLightKick = 0.3f;

// After the last section the final chord and the reverb ring on for this long.
constexpr double kTailSeconds = 6.0;

// ---- Harmony and melody ---------------------------------------------------

// A minor: Am, F, C, G.
constexpr std::array<std::array<int, 3>, 4> kPadChords{
    {{57, 60, 64}, {57, 60, 65}, {55, 60, 64}, {55, 59, 62}}};
constexpr std::array<int, 4> kBassRoots{45, 41, 48, 43};  // A2 F2 C3 G2: above the probe's band

// The outro's cadence, F G E Am: E major (with G sharp) is the dominant that makes the
// last A minor a home.
constexpr std::array<std::array<int, 3>, 4> kCadenceChords{
    {{57, 60, 65}, {55, 59, 62}, {56, 59, 64}, {57, 60, 64}}};
constexpr std::array<int, 4> kCadenceRoots{41, 43, 40, 45};
constexpr std::array<std::array<int, 4>, 4> kCadenceArp{
    {{65, 69, 72, 77}, {67, 71, 74, 79}, {64, 68, 71, 76}, {69, 72, 76, 81}}};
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

// Four bars over F G E Am, the outro's last melody, which ends on the tonic.
const std::array<std::vector<Note>, 4> kCadencePhrase{{
    {{0, 8, 72}, {8, 8, 69}},
    {{0, 8, 71}, {8, 8, 74}},
    {{0, 8, 71}, {8, 4, 68}, {12, 4, 71}},
    {{0, 16, 69}},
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

// ---- Tempo map ------------------------------------------------------------

struct Bar {
  int64_t start;       // sample of the downbeat
  double sixteenth;    // samples
  int steps;           // sixteenths in the bar
  int section, index;  // index: the bar's place in its section
};

// Lays out every bar: beats between two pinned sections share the time between the
// pins evenly; after the last pin the piece keeps 140 BPM.
std::vector<Bar> LayOutBars() {
  std::vector<Bar> bars;
  double beatOfSection = 0.0;
  for (size_t s = 0; s < kSections.size(); ++s) {
    // The pins around this section, as (beat, seconds).
    double fromBeat = 0.0, fromSeconds = 0.0, beatSeconds = 60.0 / kBeatsPerMinute;
    double beat = 0.0;
    for (size_t p = 0; p < kSections.size(); ++p) {
      if (p <= s && (p == 0 || kSections[p].pin > 0.0)) {
        fromBeat = beat;
        fromSeconds = kSections[p].pin;
      }
      if (p > s && kSections[p].pin > 0.0) {
        beatSeconds = (kSections[p].pin - fromSeconds) / (beat - fromBeat);
        break;
      }
      beat += kSections[p].beats;
    }
    const Section& section = kSections[s];
    for (int b = 0, index = 0; b < section.beats; b += 4, ++index) {
      const double seconds = fromSeconds + (beatOfSection + b - fromBeat) * beatSeconds;
      bars.push_back({std::llround(seconds * kRate), beatSeconds * kRate / 4.0,
                      4 * std::min(4, section.beats - b), static_cast<int>(s), index});
    }
    beatOfSection += section.beats;
  }
  return bars;
}

const std::vector<Bar>& Bars() {
  static const std::vector<Bar> bars = LayOutBars();
  return bars;
}

int64_t StepSample(const Bar& bar, double step) {
  return bar.start + std::llround(step * bar.sixteenth);
}

int64_t BarEnd(size_t bar) {
  const std::vector<Bar>& bars = Bars();
  return bar + 1 < bars.size() ? bars[bar + 1].start : StepSample(bars[bar], bars[bar].steps);
}

// The first and the end sample of a section.
int64_t SectionStart(int section) {
  for (const Bar& bar : Bars()) {
    if (bar.section == section) return bar.start;
  }
  return 0;
}
int64_t SectionEnd(int section) {
  const std::vector<Bar>& bars = Bars();
  for (size_t b = bars.size(); b-- > 0;) {
    if (bars[b].section == section) return BarEnd(b);
  }
  return 0;
}

// ---- Harmony --------------------------------------------------------------

int ChordOf(const Section& section, int index) {
  switch (section.harmony) {
    case Harmony::TwoBars:
      return index / 2 % 4;
    case Harmony::Final:
      return 3;
    default:
      return index % 4;
  }
}

bool Cadential(const Section& section) {
  return section.harmony == Harmony::Cadence || section.harmony == Harmony::Final;
}

const std::array<int, 3>& ChordTones(const Section& section, int chord) {
  return Cadential(section) ? kCadenceChords[chord] : kPadChords[chord];
}

// Cutoff of the pads and the arpeggio at this sample: each section moves it from its
// first to its last value.
float Brightness(int64_t sample) {
  const std::vector<Bar>& bars = Bars();
  const auto after = std::upper_bound(bars.begin(), bars.end(), sample,
                                      [](int64_t at, const Bar& bar) { return at < bar.start; });
  const int index = after == bars.begin() ? 0 : std::prev(after)->section;
  const Section& section = kSections[static_cast<size_t>(index)];
  const int64_t first = SectionStart(index), end = SectionEnd(index);
  const float progress =
      static_cast<float>(sample - first) / static_cast<float>(std::max<int64_t>(1, end - first));
  return section.brightnessFrom *
         std::pow(section.brightnessTo / section.brightnessFrom, std::clamp(progress, 0.0f, 1.0f));
}

// ---- The score ------------------------------------------------------------

void RenderNotes(Buses& buses, const Bar& bar, const std::vector<Note>& notes, int transpose,
                 float level, bool legato) {
  for (const Note& note : notes) {
    if (note.step >= bar.steps) continue;
    const int length = std::min(note.length, bar.steps - note.step);
    const int64_t start = StepSample(bar, note.step);
    const int64_t held = StepSample(bar, note.step + length - (legato ? 0.0 : 0.25)) - start;
    RenderLeadNote(buses, start, held, note.pitch + transpose, level);
  }
}

void RenderBar(Buses& buses, size_t barIndex) {
  const Bar& bar = Bars()[barIndex];
  const Section& section = kSections[static_cast<size_t>(bar.section)];
  const uint32_t v = section.voices;
  const int chord = ChordOf(section, bar.index);
  const bool cadential = Cadential(section);
  const bool opening = bar.index == 0;
  const bool lastBar = barIndex + 1 == Bars().size() || Bars()[barIndex + 1].section != bar.section;
  const uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(barIndex + 1);
  const int64_t end = BarEnd(barIndex);
  // The rhythm stops dead for the eighth before a change of the show, so that the
  // change hits out of a gap (the pads and the lead ring on through it).
  const bool stopsForChange = (v & (Riser | Roll | Kick | Hats)) &&
                              static_cast<size_t>(bar.section) + 1 < kSections.size() &&
                              kSections[static_cast<size_t>(bar.section) + 1].pin > 0.0;
  const int64_t stop = stopsForChange ? std::llround(2.0 * bar.sixteenth) : 0;

  if (opening) {
    // Without the beat the impact's boom is the only low end, so it is kept small.
    if (v & Crash) RenderCrash(buses, bar.start, seed);
    if (v & Impact) RenderImpact(buses, bar.start, (v & Kick) ? 0.1f : 0.15f, seed + 2);
    if (v & Stab) RenderStab(buses, bar.start, ChordTones(section, chord), 0.03f, seed + 4);
    if (v & Riser) {
      RenderRiser(buses, bar.start, SectionEnd(bar.section) - bar.start - stop, seed + 1);
    }
  }
  const bool padStarts = section.harmony == Harmony::Final
                             ? opening
                             : section.harmony != Harmony::TwoBars || bar.index % 2 == 0;
  if ((v & Pad) && padStarts) {
    int64_t held = end - bar.start;
    if (section.harmony == Harmony::TwoBars && !lastBar) held = BarEnd(barIndex + 1) - bar.start;
    if (section.harmony == Harmony::Final) held = SectionEnd(bar.section) - bar.start;
    // The last chord rings into the tail.
    const float level = (v & Kick) ? 0.05f : 0.034f;
    const float release = section.harmony == Harmony::Final ? 5.0f : 0.5f;
    for (int pitch : ChordTones(section, chord)) {
      RenderPadNote(buses, bar.start, held, pitch, level, Brightness, release);
    }
  }
  const size_t phraseBar = static_cast<size_t>(bar.index % 8);
  if (v & (Lead | LeadHigh)) {
    RenderNotes(buses, bar, kLeadPhrase[phraseBar], 0, 0.15f, false);
    if (v & LeadHigh) RenderNotes(buses, bar, kLeadPhrase[phraseBar], 12, 0.05f, false);
  }
  if ((v & SoftLead) && (section.harmony != Harmony::Final || opening)) {
    const auto& phrase =
        cadential ? kCadencePhrase[static_cast<size_t>(chord)] : kSoftPhrase[phraseBar];
    RenderNotes(buses, bar, phrase, 0, 0.06f, true);
  }

  const int root = cadential ? kCadenceRoots[chord] : kBassRoots[chord];
  for (int step = 0; step < bar.steps; ++step) {
    const int64_t at = StepSample(bar, step);
    const int inBeat = step % 4;
    const uint32_t stepSeed = seed + 17u * static_cast<uint32_t>(step);
    if (stopsForChange && lastBar && step >= bar.steps - 2) break;
    // A short last bar is a fill: the clap gives way to a snare run into the change.
    const bool fill = lastBar && bar.steps < 16 && (v & Kick);
    if ((v & Kick) && inBeat == 0) {
      const bool backbeat = step / 4 % 2 == 1;
      RenderKick(buses, at, (v & LightBackbeat) && backbeat ? kLightKick : kFullKick, stepSeed);
    }
    if ((v & Bass) && inBeat == 2) {
      RenderBass(buses, at, StepSample(bar, step + 1.5) - at, root, 0.8f);
    }
    if ((v & Rolling) && inBeat != 0) {
      const int pitch = root + (inBeat == 3 ? 12 : 0);
      RenderBass(buses, at, StepSample(bar, step + 5.0 / 6.0) - at, pitch,
                 inBeat == 2 ? 1.0f : 0.7f);
    }
    if (v & Hats) {
      const bool open = (v & OpenHat) && inBeat == 2;
      constexpr std::array<float, 4> accent{0.3f, 0.35f, 0.9f, 0.4f};
      RenderHat(buses, at, accent[static_cast<size_t>(inBeat)] * section.hatLevel,
                open ? 0.09f : 0.025f, (step % 2 == 0) ? -0.25f : 0.25f, stepSeed + 3);
    }
    if ((v & Clap) && !fill && (step == 4 || step == 12)) {
      // Over a light kick the clap carries the backbeat alone, so it hits harder.
      RenderClap(buses, at, (v & LightBackbeat) ? 1.4f : 1.0f, stepSeed + 5);
    }
    if (fill && step >= bar.steps / 2) {
      RenderSnare(buses, at, 0.5f + 0.5f * static_cast<float>(step) / static_cast<float>(bar.steps),
                  stepSeed + 7);
    }
    if (v & Roll) {
      const int64_t first = SectionStart(bar.section);
      const float progress =
          static_cast<float>(at - first) / static_cast<float>(SectionEnd(bar.section) - first);
      const bool sparse = progress < 0.5f;
      if (!sparse || step % 2 == 0) RenderSnare(buses, at, 0.25f + 0.75f * progress, stepSeed + 7);
    }
    if (v & Arp) {
      const auto& tones = cadential ? kCadenceArp[static_cast<size_t>(chord)]
                                    : kArpTones[static_cast<size_t>(chord)];
      const int pitch = tones[static_cast<size_t>(kArpOrder[static_cast<size_t>(step % 8)])];
      // Without the beat the arpeggio steps back behind the pads and the melody.
      const float velocity = (step % 4 == 0 ? 1.0f : 0.7f) * ((v & Kick) ? 1.0f : 0.7f);
      RenderArpNote(buses, at, pitch, velocity, (step % 2 == 0) ? -0.3f : 0.3f, Brightness);
    }
  }
}

}  // namespace

std::vector<int64_t> BarStarts() {
  std::vector<int64_t> starts;
  for (const Bar& bar : Bars()) starts.push_back(bar.start);
  starts.push_back(BarEnd(Bars().size() - 1));
  return starts;
}

StereoMix RenderPiece(float ceilingDecibels) {
  const auto length =
      static_cast<size_t>(BarEnd(Bars().size() - 1) + std::llround(kTailSeconds * kRate));
  Buses buses(length);
  for (size_t bar = 0; bar < Bars().size(); ++bar) RenderBar(buses, bar);
  return MixDown(buses, ceilingDecibels);
}

}  // namespace soundtrack
