// piece.cpp -- the soundtrack's score and instruments. The arrangement is one table of
// parts (bar ranges with the instruments that play in them); each instrument renders
// its notes into a bus; the music is ducked under the kick and sent through a delay
// and a reverb; the sum is set to the kick's level and peak-limited.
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

#include "tools/soundtrack/dsp.h"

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
  Roll = 1 << 6,  // snare roll building into the next part
  Pad = 1 << 7,
  Arp = 1 << 8,
  Lead = 1 << 9,
  LeadHigh = 1 << 10,  // the lead doubled an octave up
  SoftLead = 1 << 11,  // the breakdown's long-note melody
  Riser = 1 << 12,
  Crash = 1 << 13,
};

struct Part {
  int firstBar, endBar;
  uint32_t voices;
  float brightnessFrom, brightnessTo;  // pad and arp filter cutoff across the part, Hz
  float hatLevel;
  bool slowHarmony;  // two bars per chord instead of one
};

constexpr uint32_t kGroove = Kick | Bass | Hats | OpenHat | Clap | Pad | Arp;
constexpr uint32_t kDrop = Kick | Rolling | Hats | OpenHat | Clap | Pad | Arp | Lead;

constexpr std::array kParts{
    // Intro: the title tumbles; pads open up, the arpeggio and hats creep in.
    Part{0, 4, Pad, 500.0f, 1200.0f, 0.0f, true},
    Part{4, 6, Pad | Arp | Hats, 1200.0f, 1800.0f, 0.35f, true},
    Part{6, 8, Pad | Arp | Hats | Riser, 1800.0f, 2400.0f, 0.5f, true},
    // The invitation text rises: the beat comes in.
    Part{8, 12, Kick | Bass | Hats | Pad | Arp | Crash, 1800.0f, 2600.0f, 0.7f, false},
    Part{12, 15, Kick | Bass | Hats | Clap | Pad | Arp, 2600.0f, 3200.0f, 0.8f, false},
    Part{15, 16, Kick | Bass | Hats | Roll | Pad | Arp | Riser, 3200.0f, 4000.0f, 0.8f, false},
    // The cube lattice: the drop, the kick drives the beat probe.
    Part{16, 24, kDrop | Crash, 4000.0f, 4000.0f, 1.0f, false},
    // The pictures: a breakdown, then a two-bar build.
    Part{24, 32, Pad | Arp | SoftLead | Crash, 1200.0f, 2600.0f, 0.0f, true},
    Part{32, 34, Pad | Arp | Hats | Roll | Riser, 2600.0f, 5000.0f, 0.6f, false},
    // The slideshow: a long groove, the lead returns, a short breath and a build.
    Part{34, 50, kGroove | Crash, 3000.0f, 3000.0f, 1.0f, false},
    Part{50, 66, kDrop | Crash, 4000.0f, 4000.0f, 1.0f, false},
    Part{66, 70, Pad | Arp | SoftLead, 1500.0f, 2500.0f, 0.0f, true},
    Part{70, 72, Pad | Arp | Hats | Roll | Riser, 2500.0f, 5000.0f, 0.6f, false},
    // The tunnel: the last and fullest drop.
    Part{72, 84, kDrop | LeadHigh | Crash, 4500.0f, 4500.0f, 1.0f, false},
    // Outro: the beat thins out, the last chord rings and fades.
    Part{84, 86, Kick | Bass | Hats | Pad | Arp, 3000.0f, 1200.0f, 0.5f, false},
    Part{86, 88, Pad | Crash, 1200.0f, 500.0f, 0.0f, true},
};

const Part& PartOf(int bar) {
  for (const Part& part : kParts) {
    if (bar >= part.firstBar && bar < part.endBar) return part;
  }
  return kParts.back();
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

int ChordOf(const Part& part, int bar) {
  const int offset = bar - part.firstBar;
  return (part.slowHarmony ? offset / 2 : offset) % 4;
}

// ---- Buses ----------------------------------------------------------------

struct Bus {
  std::vector<float> left, right;
  explicit Bus(size_t length) : left(length), right(length) {}
  // pan -1 (left) .. 1 (right); the centre keeps full level on both sides.
  void Add(int64_t index, float value, float pan = 0.0f) {
    if (index < 0 || index >= static_cast<int64_t>(left.size())) return;
    left[static_cast<size_t>(index)] += value * std::min(1.0f, 1.0f - pan);
    right[static_cast<size_t>(index)] += value * std::min(1.0f, 1.0f + pan);
  }
};

struct MonoBus {
  std::vector<float> samples;
  explicit MonoBus(size_t length) : samples(length) {}
  void Add(int64_t index, float value) {
    if (index >= 0 && index < static_cast<int64_t>(samples.size()))
      samples[static_cast<size_t>(index)] += value;
  }
};

struct Buses {
  MonoBus kick;
  Bus drums, music;
  MonoBus delaySend, reverbSend;
  std::vector<int64_t> kickOnsets;
  explicit Buses(size_t length)
      : kick(length), drums(length), music(length), delaySend(length), reverbSend(length) {}
};

float Seconds(int64_t samples) { return static_cast<float>(samples) / kRate; }

// Fades the last few milliseconds of a note so that it never ends in a click.
float TailFade(int64_t i, int64_t length) {
  return std::min(1.0f, static_cast<float>(length - i) / (0.004f * kRate));
}

// ---- Instruments ----------------------------------------------------------

// A sine whose pitch falls from 160 Hz to 46 Hz in a few tens of milliseconds: a
// short punch, then a driven body that sits in the probe's 43 Hz band for about
// 120 ms and is gone well before the next beat, so the probe reads the kicks and
// stays quiet between them.
void RenderKick(Buses& buses, int64_t start, float velocity, uint32_t seed) {
  const int64_t length = static_cast<int64_t>(0.26 * kRate);
  constexpr float kDrive = 2.5f;
  Noise noise(seed);
  double phase = 0.0;
  for (int64_t i = 0; i < length; ++i) {
    const float t = Seconds(i);
    const double frequency = 46.0 + 114.0 * std::exp(-t / 0.025);
    phase += frequency / kRate;
    const float body = std::sin(kTwoPi * static_cast<float>(phase - std::floor(phase)));
    const float gate =
        t < 0.12f ? 1.0f : 0.5f + 0.5f * std::cos(std::numbers::pi_v<float> * (t - 0.12f) / 0.14f);
    const float amplitude = std::min(1.0f, t / 0.002f) * std::exp(-t / 0.3f) * gate;
    const float click = t < 0.004f ? noise.Next() * (1.0f - t / 0.004f) * 0.2f : 0.0f;
    const float shaped = std::tanh(kDrive * (body * amplitude + click)) / std::tanh(kDrive);
    buses.kick.Add(start + i, shaped * velocity * TailFade(i, length));
  }
  buses.kickOnsets.push_back(start);
}

void RenderBass(Buses& buses, int64_t start, int64_t length, int pitch, float velocity) {
  const float frequency = MidiToHertz(static_cast<float>(pitch));
  SawOscillator a, b;
  b.phase = 0.37f;
  StateVariableFilter filter;
  for (int64_t i = 0; i < length; ++i) {
    const float t = Seconds(i);
    if (i % 16 == 0) filter.Set(160.0f + 1500.0f * velocity * std::exp(-t / 0.07f), 1.3f);
    filter.Process(0.5f * (a.Next(frequency * 1.003f) + b.Next(frequency * 0.997f)));
    const float envelope = std::min(1.0f, t / 0.002f) * (0.75f + 0.25f * std::exp(-t / 0.05f));
    buses.music.Add(start + i, filter.low * envelope * 0.42f * TailFade(i, length));
  }
}

void RenderHat(Buses& buses, int64_t start, float velocity, float decay, float pan, uint32_t seed) {
  const int64_t length = static_cast<int64_t>(decay * 6.0f * kRate);
  Noise noise(seed);
  StateVariableFilter filter;
  filter.Set(8000.0f, 0.9f);
  const float fall = std::exp(-1.0f / (decay * kRate));
  float envelope = velocity * 0.11f;
  for (int64_t i = 0; i < length; ++i) {
    filter.Process(noise.Next());
    buses.drums.Add(start + i, filter.high * envelope * TailFade(i, length), pan);
    envelope *= fall;
  }
}

// A clap: three quick noise bursts and a tail, over a short snare body.
void RenderClap(Buses& buses, int64_t start, float velocity, uint32_t seed) {
  const int64_t length = static_cast<int64_t>(0.35 * kRate);
  Noise noise(seed);
  StateVariableFilter filter;
  filter.Set(1150.0f, 1.4f);
  for (int64_t i = 0; i < length; ++i) {
    const float t = Seconds(i);
    filter.Process(noise.Next());
    float envelope = t >= 0.033f ? std::exp(-(t - 0.033f) / 0.11f) : 0.0f;
    for (float burst : {0.0f, 0.011f, 0.022f}) {
      if (t >= burst && t < burst + 0.011f)
        envelope = std::max(envelope, std::exp(-(t - burst) / 0.004f));
    }
    const float body = std::sin(kTwoPi * 190.0f * t) * std::exp(-t / 0.045f) * 0.35f;
    const float value =
        (filter.band * envelope * 1.6f + body) * velocity * 0.34f * TailFade(i, length);
    buses.drums.Add(start + i, value);
    buses.reverbSend.Add(start + i, value * 0.3f);
  }
}

void RenderSnare(Buses& buses, int64_t start, float velocity, uint32_t seed) {
  const int64_t length = static_cast<int64_t>(0.12 * kRate);
  Noise noise(seed);
  StateVariableFilter filter;
  filter.Set(2200.0f, 0.8f);
  for (int64_t i = 0; i < length; ++i) {
    const float t = Seconds(i);
    filter.Process(noise.Next());
    const float value = (filter.band * std::exp(-t / 0.05f) +
                         0.4f * std::sin(kTwoPi * 200.0f * t) * std::exp(-t / 0.03f)) *
                        velocity * 0.3f * TailFade(i, length);
    buses.drums.Add(start + i, value);
    buses.reverbSend.Add(start + i, value * 0.2f);
  }
}

void RenderCrash(Buses& buses, int64_t start, uint32_t seed) {
  const int64_t length = static_cast<int64_t>(2.5 * kRate);
  Noise leftNoise(seed), rightNoise(seed * 7919u);
  StateVariableFilter leftFilter, rightFilter;
  leftFilter.Set(5000.0f, 0.7f);
  rightFilter.Set(5200.0f, 0.7f);
  for (int64_t i = 0; i < length; ++i) {
    const float envelope = std::exp(-Seconds(i) / 0.7f) * 0.13f * TailFade(i, length);
    leftFilter.Process(leftNoise.Next());
    rightFilter.Process(rightNoise.Next());
    buses.drums.Add(start + i, leftFilter.high * envelope, -1.0f);
    buses.drums.Add(start + i, rightFilter.high * envelope, 1.0f);
  }
}

// Noise through a band-pass sweeping up across the part, growing to its end.
void RenderRiser(Buses& buses, int64_t start, int64_t length, uint32_t seed) {
  Noise noise(seed);
  StateVariableFilter filter;
  for (int64_t i = 0; i < length; ++i) {
    const float progress = static_cast<float>(i) / static_cast<float>(length);
    if (i % 32 == 0) filter.Set(300.0f * std::pow(25.0f, progress), 2.0f);
    filter.Process(noise.Next());
    const float value = filter.band * progress * progress * 0.16f * TailFade(i, length);
    buses.drums.Add(start + i, value, std::sin(kTwoPi * progress * 2.0f) * 0.5f);
    buses.reverbSend.Add(start + i, value * 0.3f);
  }
}

// Cutoff of the pads and the arpeggio at this sample: each part moves it from its
// first to its last value.
float Brightness(int64_t sample) {
  const int bar = static_cast<int>(sample / kBar);
  const Part& part = PartOf(bar);
  const float progress = static_cast<float>(sample - part.firstBar * kBar) /
                         static_cast<float>((part.endBar - part.firstBar) * kBar);
  return part.brightnessFrom *
         std::pow(part.brightnessTo / part.brightnessFrom, std::clamp(progress, 0.0f, 1.0f));
}

// A supersaw pad note: five detuned saws spread across the stereo field.
void RenderPadNote(Buses& buses, int64_t start, int64_t held, int pitch, float level) {
  constexpr float kRelease = 0.5f;
  const int64_t length = held + static_cast<int64_t>(kRelease * kRate);
  constexpr std::array<float, 5> detune{-0.12f, -0.06f, 0.0f, 0.06f, 0.12f};  // semitones
  constexpr std::array<float, 5> pans{-0.8f, 0.5f, 0.0f, -0.5f, 0.8f};
  std::array<SawOscillator, 5> saws;
  std::array<float, 5> frequencies{};
  for (size_t v = 0; v < saws.size(); ++v) {
    saws[v].phase = 0.2f * static_cast<float>(v);
    frequencies[v] = MidiToHertz(static_cast<float>(pitch) + detune[v]);
  }
  StateVariableFilter leftFilter, rightFilter;
  for (int64_t i = 0; i < length; ++i) {
    const float t = Seconds(i);
    if (i % 32 == 0) {
      leftFilter.Set(Brightness(start + i), 0.8f);
      rightFilter.Set(Brightness(start + i) * 1.05f, 0.8f);
    }
    float left = 0.0f, right = 0.0f;
    for (size_t v = 0; v < saws.size(); ++v) {
      const float value = saws[v].Next(frequencies[v]);
      left += value * std::min(1.0f, 1.0f - pans[v]);
      right += value * std::min(1.0f, 1.0f + pans[v]);
    }
    leftFilter.Process(left);
    rightFilter.Process(right);
    float envelope = std::min(1.0f, t / 0.25f);
    if (i > held) envelope *= std::exp(-Seconds(i - held) / (kRelease / 4.0f));
    envelope *= level * TailFade(i, length);
    buses.music.Add(start + i, leftFilter.low * envelope, -1.0f);
    buses.music.Add(start + i, rightFilter.low * envelope, 1.0f);
    buses.reverbSend.Add(start + i, (leftFilter.low + rightFilter.low) * envelope * 0.3f);
  }
}

void RenderArpNote(Buses& buses, int64_t start, int pitch, float velocity, float pan) {
  const int64_t length = static_cast<int64_t>(0.3 * kRate);
  const float frequency = MidiToHertz(static_cast<float>(pitch));
  SquareOscillator square;
  SawOscillator saw;
  StateVariableFilter filter;
  const float fall = std::exp(-1.0f / (0.11f * kRate));
  float decay = velocity * 0.085f;
  for (int64_t i = 0; i < length; ++i, decay *= fall) {
    const float t = Seconds(i);
    if (i % 16 == 0) filter.Set(Brightness(start + i) * (0.5f + 1.5f * std::exp(-t / 0.04f)), 1.6f);
    filter.Process(0.6f * square.Next(frequency) + 0.4f * saw.Next(frequency * 1.004f));
    const float value = filter.low * std::min(1.0f, t / 0.002f) * decay * TailFade(i, length);
    buses.music.Add(start + i, value, pan);
    buses.delaySend.Add(start + i, value * 0.35f);
    buses.reverbSend.Add(start + i, value * 0.15f);
  }
}

void RenderLeadNote(Buses& buses, int64_t start, int64_t held, int pitch, float level) {
  constexpr float kRelease = 0.12f;
  const int64_t length = held + static_cast<int64_t>(kRelease * 4.0f * kRate);
  SawOscillator a, b;
  SquareOscillator sub;
  b.phase = 0.5f;
  StateVariableFilter filter;
  filter.Set(2800.0f, 1.1f);
  float frequency = MidiToHertz(static_cast<float>(pitch));
  for (int64_t i = 0; i < length; ++i) {
    const float t = Seconds(i);
    if (i % 16 == 0 && t > 0.15f) {
      // A delayed vibrato that fades in over 0.2 s.
      const float vibrato =
          0.18f * std::sin(kTwoPi * 5.5f * (t - 0.15f)) * std::min(1.0f, (t - 0.15f) / 0.2f);
      frequency = MidiToHertz(static_cast<float>(pitch) + vibrato);
    }
    filter.Process(0.4f * a.Next(frequency * 1.005f) + 0.4f * b.Next(frequency * 0.995f) +
                   0.25f * sub.Next(frequency * 0.5f));
    float envelope = std::min(1.0f, t / 0.008f);
    if (i > held) envelope *= std::exp(-Seconds(i - held) / kRelease);
    const float value = filter.low * envelope * level * TailFade(i, length);
    buses.music.Add(start + i, value);
    buses.delaySend.Add(start + i, value * 0.3f);
    buses.reverbSend.Add(start + i, value * 0.25f);
  }
}

// ---- The score ------------------------------------------------------------

void RenderBar(Buses& buses, int bar) {
  const Part& part = PartOf(bar);
  const uint32_t v = part.voices;
  const int64_t barStart = bar * kBar;
  const int chord = ChordOf(part, bar);
  const bool firstBarOfPart = bar == part.firstBar;
  const uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(bar + 1);

  if ((v & Crash) && firstBarOfPart) RenderCrash(buses, barStart, seed);
  if ((v & Riser) && firstBarOfPart) {
    RenderRiser(buses, barStart, (part.endBar - part.firstBar) * kBar, seed + 1);
  }
  if ((v & Pad) && (!part.slowHarmony || (bar - part.firstBar) % 2 == 0)) {
    const int bars = std::min(part.slowHarmony ? 2 : 1, part.endBar - bar);
    // Without the beat the pads carry the music, and rise to do so.
    const float level = (v & Kick) ? 0.04f : 0.07f;
    for (int pitch : kPadChords[chord]) RenderPadNote(buses, barStart, bars * kBar, pitch, level);
  }
  const int phraseBar = (bar - part.firstBar) % 8;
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
      RenderHat(buses, at, accent[inBeat] * part.hatLevel, open ? 0.09f : 0.025f,
                (step % 2 == 0) ? -0.25f : 0.25f, stepSeed + 3);
    }
    if ((v & Clap) && (step == 4 || step == 12)) RenderClap(buses, at, 1.0f, stepSeed + 5);
    if (v & Roll) {
      const float progress = static_cast<float>((bar - part.firstBar) * 16 + step) /
                             static_cast<float>((part.endBar - part.firstBar) * 16);
      const bool sparse = progress < 0.5f && part.endBar - part.firstBar > 1;
      if (!sparse || step % 2 == 0) RenderSnare(buses, at, 0.25f + 0.75f * progress, stepSeed + 7);
    }
    if (v & Arp) {
      const int pitch = kArpTones[chord][kArpOrder[step % 8]];
      RenderArpNote(buses, at, pitch, step % 4 == 0 ? 1.0f : 0.7f, (step % 2 == 0) ? -0.3f : 0.3f);
    }
  }
}

// The music bus dips under each kick and swells back, which leaves the kick's low
// band to itself and gives the groove its pump. The gain a given time after a kick.
float Ducking(int64_t sinceKick) {
  if (sinceKick < 0 || sinceKick >= kBeat) return 1.0f;
  const float t = Seconds(sinceKick);
  return 1.0f - 0.6f * (t < 0.004f ? t / 0.004f : std::exp(-(t - 0.004f) / 0.11f));
}

// A look-ahead peak limiter: the gain reaches each over's own reduction by the time
// the over plays (a minimum over the next 2 ms, then a 2 ms average, which never
// rises above that minimum at the over itself) and recovers over about 60 ms.
void Limit(StereoMix& mix, float ceiling) {
  mix.deepestReduction = 1.0f;
  size_t limited = 0;
  const size_t length = mix.left.size();
  const size_t window = static_cast<size_t>(0.002 * kRate);
  std::vector<float> target(length);
  for (size_t i = 0; i < length; ++i) {
    const float peak = std::max(std::abs(mix.left[i]), std::abs(mix.right[i]));
    target[i] = peak > ceiling ? ceiling / peak : 1.0f;
  }
  // Sliding minimum over [i, i + window]: a queue of indices whose targets rise from
  // front to back, kept in a ring since it never holds more than window + 1 of them.
  std::vector<float> reduced(length);
  std::vector<size_t> queue(window + 2);
  const auto at = [&](size_t position) -> size_t& { return queue[position % queue.size()]; };
  size_t head = 0, tail = 0, next = 0;
  for (size_t i = 0; i < length; ++i) {
    for (; next < length && next <= i + window; ++next) {
      while (tail > head && target[at(tail - 1)] >= target[next]) --tail;
      at(tail++) = next;
    }
    while (at(head) < i) ++head;
    reduced[i] = target[at(head)];
  }
  const float recovery = 1.0f - std::exp(-1.0f / (0.06f * kRate));
  for (size_t i = 1; i < length; ++i) {
    reduced[i] = std::min(reduced[i], reduced[i - 1] + (1.0f - reduced[i - 1]) * recovery);
  }
  double sum = 0.0;
  for (size_t i = 0; i < length; ++i) {
    sum += reduced[i];
    if (i >= window) sum -= reduced[i - window];
    const float gain =
        std::min(1.0f, static_cast<float>(sum / static_cast<double>(std::min(i + 1, window))));
    mix.left[i] *= gain;
    mix.right[i] *= gain;
    mix.deepestReduction = std::min(mix.deepestReduction, gain);
    limited += gain < 0.89f;  // more than 1 dB
  }
  mix.limitedShare = static_cast<float>(limited) / static_cast<float>(length);
}

}  // namespace

float Peak(const StereoMix& mix, double* seconds) {
  float peak = 0.0f;
  size_t at = 0;
  for (size_t i = 0; i < mix.left.size(); ++i) {
    const float sample = std::max(std::abs(mix.left[i]), std::abs(mix.right[i]));
    if (sample > peak) {
      peak = sample;
      at = i;
    }
  }
  if (seconds != nullptr) *seconds = static_cast<double>(at) / kRate;
  return peak;
}

StereoMix RenderPiece(float ceilingDecibels) {
  const size_t length = static_cast<size_t>(kBars * kBar);
  Buses buses(length);
  for (int bar = 0; bar < kBars; ++bar) RenderBar(buses, bar);

  // The faders against the kick, which is rendered at its final level.
  constexpr float kDrumsLevel = 1.6f;
  constexpr float kMusicLevel = 1.4f;
  PingPongDelay delay(static_cast<int>(3 * kSixteenth), 0.38f);
  Reverb reverb;
  StereoMix mix{std::move(buses.music.left), std::move(buses.music.right)};
  size_t nextKick = 0;
  int64_t lastKick = -kBeat;
  for (size_t i = 0; i < length; ++i) {
    while (nextKick < buses.kickOnsets.size() &&
           buses.kickOnsets[nextKick] <= static_cast<int64_t>(i)) {
      lastKick = buses.kickOnsets[nextKick++];
    }
    const float duck = Ducking(static_cast<int64_t>(i) - lastKick);
    float delayLeft, delayRight, reverbLeft, reverbRight;
    delay.Process(buses.delaySend.samples[i], delayLeft, delayRight);
    reverb.Process(buses.reverbSend.samples[i], reverbLeft, reverbRight);
    const float musicLeft = mix.left[i] + 0.5f * delayLeft + 0.22f * reverbLeft;
    const float musicRight = mix.right[i] + 0.5f * delayRight + 0.22f * reverbRight;
    const float beat = buses.kick.samples[i];
    mix.left[i] = beat + kDrumsLevel * buses.drums.left[i] + kMusicLevel * duck * musicLeft;
    mix.right[i] = beat + kDrumsLevel * buses.drums.right[i] + kMusicLevel * duck * musicRight;
  }

  // A clean ending: the last second and a half fades out to exact silence.
  const size_t fade = static_cast<size_t>(1.5 * kRate);
  for (size_t i = 0; i < fade; ++i) {
    const float gain =
        0.5f + 0.5f * std::cos(std::numbers::pi_v<float> * static_cast<float>(i) / fade);
    mix.left[length - fade + i] *= gain;
    mix.right[length - fade + i] *= gain;
  }
  mix.left.back() = mix.right.back() = 0.0f;

  // The kick sets the level: its own peak goes 1.5 dB under the ceiling, and the
  // limiter takes down the places where other sounds stack on top of it.
  float kickPeak = 0.0f;
  for (float s : buses.kick.samples) kickPeak = std::max(kickPeak, std::abs(s));
  const float ceiling = std::pow(10.0f, ceilingDecibels / 20.0f);
  const float gain = kickPeak > 0.0f ? ceiling * std::pow(10.0f, -1.5f / 20.0f) / kickPeak : 1.0f;
  for (float& s : mix.left) s *= gain;
  for (float& s : mix.right) s *= gain;
  Limit(mix, ceiling);
  return mix;
}

}  // namespace soundtrack
