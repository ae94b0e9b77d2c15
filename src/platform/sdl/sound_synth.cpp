#include "platform/sdl/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pondra {

namespace {

constexpr double kTau = 6.283185307179586;

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// sin(2 pi x) from a table with linear interpolation: the track has thousands of voices, and
// the library sine made start-up slow.
class SineTable {
 public:
  static constexpr int kSize = 4096;
  SineTable() {
    for (int i = 0; i <= kSize; ++i) table_[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(kTau * i / kSize));
  }
  float operator()(double cycles) const {
    double x = (cycles - std::floor(cycles)) * kSize;
    auto i = static_cast<std::size_t>(x);
    float f = static_cast<float>(x - static_cast<double>(i));
    return table_[i] + (table_[i + 1] - table_[i]) * f;
  }

 private:
  float table_[kSize + 1];
};
const SineTable kSine;

// A deterministic noise source, so every start makes the same sounds.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  float Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
  }

 private:
  std::uint32_t state_;
};

class Mixer {
 public:
  Mixer(int rate, double seconds, bool wrap = false)
      : rate_(rate), wrap_(wrap), out_(static_cast<std::size_t>(std::max(1.0, seconds * rate)), 0.0f) {}

  int Rate() const { return rate_; }

  // A tone with harmonics `partials` (multiple, amplitude pairs), an attack and an exponential
  // decay, optionally gliding from `hz` to `toHz`.
  void Tone(double at, double length, double hz, double gain, double attack, double decay,
            const std::vector<std::pair<double, double>>& partials = {{1, 1}}, double toHz = 0, double vibrato = 0) {
    std::size_t start = static_cast<std::size_t>(at * rate_);
    std::size_t n = static_cast<std::size_t>(length * rate_);
    double phase = 0;
    // The decay, one sample at a time; the tone stops once it has faded below hearing.
    const double fall = std::exp(-1.0 / (decay * rate_));
    double level = 1;
    for (std::size_t i = 0; i < n; ++i) {
      double t = static_cast<double>(i) / rate_;
      double f = toHz > 0 ? hz + (toHz - hz) * (t / length) : hz;
      if (vibrato > 0) f *= 1.0 + 0.006 * kSine(vibrato * t);
      phase += f / rate_;
      double env = t < attack ? t / attack : (level *= fall);
      if (t >= attack && env < 1e-4) break;
      // A short fade at the very end so no clip ends on a click.
      double tail = std::min(1.0, (length - t) / 0.01);
      double v = 0;
      for (auto& [mult, amp] : partials) v += amp * kSine(phase * mult);
      Add(start + i, static_cast<float>(v * env * tail * gain));
    }
  }

  // Filtered noise: a burst that decays, low-passed so it sounds woody rather than hissy.
  void NoiseBurst(double at, double length, double gain, double decay, double smoothing, std::uint32_t seed) {
    Noise noise(seed);
    std::size_t start = static_cast<std::size_t>(at * rate_);
    std::size_t n = static_cast<std::size_t>(length * rate_);
    float low = 0;
    for (std::size_t i = 0; i < n; ++i) {
      double t = static_cast<double>(i) / rate_;
      low += static_cast<float>(smoothing) * (noise.Next() - low);
      double tail = std::min(1.0, (length - t) / 0.004);
      Add(start + i, static_cast<float>(low * gain * std::exp(-t / decay) * tail));
    }
  }

  PcmClip Finish(double peak, bool loops = false) {
    float max = 0;
    for (float s : out_) max = std::max(max, std::abs(s));
    if (max > 0)
      for (float& s : out_) s = s / max * static_cast<float>(peak);
    PcmClip clip;
    clip.sampleRate = rate_;
    clip.samples = std::move(out_);
    clip.loops = loops;
    return clip;
  }

 private:
  void Add(std::size_t i, float v) {
    if (wrap_) i %= out_.size();
    if (i < out_.size()) out_[i] += v;
  }

  int rate_;
  bool wrap_;
  std::vector<float> out_;
};

const std::vector<std::pair<double, double>> kBell{{1, 1}, {2.76, 0.35}, {5.4, 0.12}};
const std::vector<std::pair<double, double>> kMarimba{{1, 1}, {4, 0.18}};
const std::vector<std::pair<double, double>> kBrass{{1, 1}, {2, 0.5}, {3, 0.33}, {4, 0.22}, {5, 0.14}, {6, 0.08}};
const std::vector<std::pair<double, double>> kPad{{1, 1}, {2, 0.12}, {3, 0.1}};

PcmClip Dice(int rate) {
  // Several knocks of a die on wood, closer and softer as it settles.
  Mixer m(rate, 0.5);
  const double at[] = {0, 0.055, 0.115, 0.17, 0.235, 0.3, 0.37};
  const double pitch[] = {920, 760, 1040, 680, 880, 720, 800};
  for (int k = 0; k < 7; ++k) {
    double g = 1.0 - k * 0.11;
    m.NoiseBurst(at[k], 0.03, 0.9 * g, 0.006, 0.35, 17u + static_cast<std::uint32_t>(k));
    m.Tone(at[k], 0.05, pitch[k], 0.5 * g, 0.001, 0.012, {{1, 1}, {2.3, 0.4}});
  }
  return m.Finish(0.8);
}

PcmClip Step(int rate) {
  Mixer m(rate, 0.08);
  m.Tone(0, 0.08, 900, 1.0, 0.002, 0.022, {{1, 1}, {2, 0.2}}, 640);
  m.NoiseBurst(0, 0.006, 0.4, 0.002, 0.5, 5);
  return m.Finish(0.55);
}

PcmClip Arrive(int rate) {
  Mixer m(rate, 0.9);
  m.Tone(0, 0.75, NoteHz(84), 0.8, 0.004, 0.28, kBell);
  m.Tone(0.12, 0.75, NoteHz(91), 0.8, 0.004, 0.3, kBell);
  return m.Finish(0.7);
}

PcmClip Click(int rate) {
  Mixer m(rate, 0.05);
  m.Tone(0, 0.05, 1750, 1.0, 0.001, 0.01);
  m.NoiseBurst(0, 0.004, 0.5, 0.0015, 0.6, 9);
  return m.Finish(0.5);
}

PcmClip Coin(int rate) {
  Mixer m(rate, 0.45);
  const std::vector<std::pair<double, double>> bright{{1, 1}, {3, 0.3}, {5, 0.12}};
  m.Tone(0, 0.08, NoteHz(83), 0.8, 0.002, 0.5, bright);
  m.Tone(0.075, 0.37, NoteHz(88), 0.9, 0.002, 0.14, bright);
  return m.Finish(0.6);
}

PcmClip Cheer(int rate) {
  // A short fanfare: a rising arpeggio into a held chord.
  Mixer m(rate, 1.4);
  const int arpeggio[] = {60, 64, 67};
  for (int k = 0; k < 3; ++k) m.Tone(0.12 * k, 0.2, NoteHz(arpeggio[k]), 0.7, 0.01, 0.12, kBrass);
  for (int note : {60, 64, 67, 72}) m.Tone(0.36, 1.0, NoteHz(note), 0.45, 0.02, 0.45, kBrass, 0, 5.5);
  m.NoiseBurst(0.36, 0.9, 0.12, 0.35, 0.08, 33);
  return m.Finish(0.8);
}

PcmClip Kill(int rate) {
  // A thwack and a falling slide: a token knocked back to its yard.
  Mixer m(rate, 0.5);
  m.NoiseBurst(0, 0.06, 1.0, 0.015, 0.5, 71);
  m.Tone(0, 0.48, 720, 0.8, 0.003, 0.2, kBrass, 110);
  return m.Finish(0.8);
}

PcmClip Wheel(int rate) {
  // The pegs of a spinning wheel ticking past the pointer, slowing down.
  Mixer m(rate, 2.0);
  double t = 0, gap = 0.045;
  std::uint32_t seed = 100;
  while (t < 1.85) {
    m.Tone(t, 0.03, 2100, 0.7, 0.0008, 0.006, {{1, 1}, {1.5, 0.3}});
    m.NoiseBurst(t, 0.01, 0.35, 0.002, 0.6, seed++);
    t += gap;
    gap *= 1.09;
  }
  return m.Finish(0.55);
}

PcmClip Turn(int rate) {
  Mixer m(rate, 0.6);
  m.Tone(0, 0.4, NoteHz(76), 0.8, 0.003, 0.16, kMarimba);
  m.Tone(0.14, 0.45, NoteHz(72), 0.8, 0.003, 0.2, kMarimba);
  return m.Finish(0.6);
}

PcmClip Chime(int rate) {
  Mixer m(rate, 1.0);
  const int notes[] = {88, 91, 96};
  for (int k = 0; k < 3; ++k) m.Tone(0.1 * k, 0.8, NoteHz(notes[k]), 0.7, 0.003, 0.25, kBell);
  return m.Finish(0.6);
}

PcmClip Popup(int rate) {
  Mixer m(rate, 0.18);
  m.Tone(0, 0.18, 420, 1.0, 0.02, 0.06, {{1, 1}, {2, 0.15}}, 1250);
  return m.Finish(0.5);
}

PcmClip Music(int rate) {
  // Eight bars at 96 beats a minute over C, A minor, F, G, written into a buffer that wraps, so
  // the tails of the last notes ring into the first beat and the loop has no seam.
  const double beat = 60.0 / 96.0;
  const int bars = 8;
  Mixer m(rate, beat * 4 * bars, true);
  const int roots[] = {48, 45, 41, 43, 48, 45, 41, 43};
  const int chords[][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62},
                           {60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  // A gentle melody on the pentatonic scale, one phrase per two bars.
  const int melody[][8] = {{72, 0, 76, 74, 72, 0, 69, 0}, {69, 0, 72, 0, 74, 72, 69, 0}, {65, 0, 69, 72, 74, 0, 72, 0},
                           {74, 0, 71, 0, 67, 69, 71, 0}, {72, 0, 76, 79, 76, 0, 74, 0}, {72, 0, 69, 0, 67, 69, 72, 0},
                           {69, 0, 72, 0, 77, 76, 74, 0}, {74, 72, 71, 0, 67, 0, 0, 0}};
  for (int bar = 0; bar < bars; ++bar) {
    double t0 = bar * 4 * beat;
    for (int note : chords[bar]) m.Tone(t0, 4 * beat + 0.6, NoteHz(note), 0.16, 0.25, 1.6, kPad);
    m.Tone(t0, 1.6 * beat, NoteHz(roots[bar]), 0.5, 0.01, 0.5, kMarimba);
    m.Tone(t0 + 2 * beat, 1.6 * beat, NoteHz(roots[bar] + 7), 0.4, 0.01, 0.45, kMarimba);
    for (int k = 0; k < 8; ++k)
      if (int note = melody[bar][k]; note > 0) m.Tone(t0 + k * beat / 2, 1.2 * beat, NoteHz(note), 0.42, 0.006, 0.28, kMarimba);
  }
  return m.Finish(0.5, true);
}

}  // namespace

const std::vector<std::string>& ClipNames() {
  static const std::vector<std::string> names{"dice", "step",  "arrive", "click", "coin",  "cheer",
                                              "kill", "wheel", "turn",   "chime", "popup", "music"};
  return names;
}

PcmClip SynthesiseClip(const std::string& name, int sampleRate) {
  if (sampleRate < 8000) return {};
  if (name == "dice") return Dice(sampleRate);
  if (name == "step") return Step(sampleRate);
  if (name == "arrive") return Arrive(sampleRate);
  if (name == "click") return Click(sampleRate);
  if (name == "coin") return Coin(sampleRate);
  if (name == "cheer") return Cheer(sampleRate);
  if (name == "kill") return Kill(sampleRate);
  if (name == "wheel") return Wheel(sampleRate);
  if (name == "turn") return Turn(sampleRate);
  if (name == "chime") return Chime(sampleRate);
  if (name == "popup") return Popup(sampleRate);
  if (name == "music") return Music(sampleRate);
  return {};
}

}  // namespace pondra
