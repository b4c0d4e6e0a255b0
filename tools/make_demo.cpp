// Writes a demo game folder: <folder>/Music with a few groups of synthesized tracks in the
// game's track format (headerless signed 16-bit little-endian stereo PCM at 22,050 Hz), named
// as the game names them: regular tracks "frs_01", "frs_02", ... and transition pieces such as
// "frs_01to02". The music is computed (chords, arpeggios and a bass line with soft envelopes),
// so the output is the same on every run and nothing audio is kept in the repository.
//
// Usage: make-demo-game [--force] <folder>
//
// The library is written under a hidden temporary name and renamed to Music only when complete,
// so an interrupted run never leaves a half library that a later run would take for finished.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

namespace stdfs = std::filesystem;

constexpr int kRate = 22050;
constexpr double kPi = std::numbers::pi;
constexpr const char* kPartialPrefix = ".make-demo-partial-";

// A chord as MIDI note numbers: root first, the rest above it.
struct Chord {
  std::vector<int> notes;
};

// One piece: its chords, each held for `beatsPerChord` beats at `bpm`.
struct Piece {
  std::string name;
  std::vector<Chord> chords;
  double bpm;
  int beatsPerChord;
  int arpStepsPerBeat;  // 2: eighth notes, 4: sixteenths
  bool pulse;           // a soft low thump on every beat
};

struct Group {
  std::string name;
  std::vector<Piece> pieces;
};

double NoteFrequency(int midi) {
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A stereo mix in floating point, turned into the track format at the end.
class Mix {
 public:
  explicit Mix(double seconds) : left_(Frames(seconds), 0.0), right_(left_.size(), 0.0) {}

  static std::size_t Frames(double seconds) {
    return static_cast<std::size_t>(std::llround(seconds * kRate));
  }
  std::size_t size() const { return left_.size(); }

  // A tone of a few harmonics (amplitudes `harmonics`, the first is the fundamental) shaped by a
  // linear attack, a sustain with exponential decay `decay` (seconds; 0 = none) and a
  // raised-cosine release. `pan` runs from -1 (left) to 1 (right).
  void AddTone(double start, double length, double frequency, double amplitude, double attack,
               double release, double decay, const std::vector<double>& harmonics, double pan) {
    const std::size_t first = Frames(start);
    const std::size_t count = Frames(length + release);
    const double leftGain = amplitude * std::sqrt((1.0 - pan) / 2.0);
    const double rightGain = amplitude * std::sqrt((1.0 + pan) / 2.0);
    // Each partial is a rotating phasor and each decay a running product: no sin() or exp()
    // per sample, which keeps the whole library well under a second to compute.
    struct Partial {
      double re, im, stepRe, stepIm, level, fade;
    };
    std::vector<Partial> partials;
    for (std::size_t h = 0; h < harmonics.size(); ++h) {
      const double partial = static_cast<double>(h + 1);
      const double w = 2.0 * kPi * frequency * partial / kRate;
      if (w >= kPi) break;  // above the Nyquist frequency
      // Upper partials fade faster, which softens the attack like a plucked string.
      const double fade = h == 0 || decay <= 0.0 ? 1.0 : std::exp(-partial / (decay * kRate));
      partials.push_back({1.0, 0.0, std::cos(w), std::sin(w), harmonics[h], fade});
    }
    const double decayStep = decay > 0.0 ? std::exp(-1.0 / (decay * kRate)) : 1.0;
    double decayLevel = 1.0;
    for (std::size_t i = 0; i < count && first + i < size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      double envelope = attack > 0.0 ? std::min(1.0, t / attack) : 1.0;
      envelope *= decayLevel;
      decayLevel *= decayStep;
      if (t > length) envelope *= 0.5 * (1.0 + std::cos(kPi * (t - length) / release));
      double value = 0.0;
      for (Partial& p : partials) {
        value += p.level * p.im;
        const double re = p.re * p.stepRe - p.im * p.stepIm;
        p.im = p.re * p.stepIm + p.im * p.stepRe;
        p.re = re;
        p.level *= p.fade;
      }
      left_[first + i] += leftGain * envelope * value;
      right_[first + i] += rightGain * envelope * value;
    }
  }

  // A low sine whose pitch falls quickly: a soft drum-like thump.
  void AddThump(double start, double amplitude) {
    const std::size_t first = Frames(start);
    const std::size_t count = Frames(0.25);
    double phase = 0.0;
    for (std::size_t i = 0; i < count && first + i < size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double frequency = 55.0 + 70.0 * std::exp(-t / 0.03);
      phase += 2.0 * kPi * frequency / kRate;
      const double value =
          amplitude * std::exp(-t / 0.07) * std::min(1.0, t / 0.003) * std::sin(phase);
      left_[first + i] += value;
      right_[first + i] += value;
    }
  }

  // Fades the very start and the end, scales the peak to `peak` of full scale and returns the
  // frames as interleaved signed 16-bit little-endian bytes.
  std::string ToTrackBytes(double peak) {
    const std::size_t fadeIn = std::min(size(), Frames(0.02));
    const std::size_t fadeOut = std::min(size(), Frames(0.4));
    for (std::size_t i = 0; i < fadeIn; ++i) {
      const double g = static_cast<double>(i) / static_cast<double>(fadeIn);
      left_[i] *= g;
      right_[i] *= g;
    }
    for (std::size_t i = 0; i < fadeOut; ++i) {
      const double g = 0.5 * (1.0 - std::cos(kPi * static_cast<double>(i) / fadeOut));
      left_[size() - 1 - i] *= g;
      right_[size() - 1 - i] *= g;
    }
    double loudest = 1e-9;
    for (std::size_t i = 0; i < size(); ++i)
      loudest = std::max({loudest, std::fabs(left_[i]), std::fabs(right_[i])});
    const double scale = peak * 32767.0 / loudest;
    std::string bytes(size() * 4, '\0');
    for (std::size_t i = 0; i < size(); ++i) {
      const double channels[2] = {left_[i], right_[i]};
      for (int c = 0; c < 2; ++c) {
        const long sample = std::clamp(std::lround(channels[c] * scale), -32768L, 32767L);
        const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample));
        bytes[i * 4 + c * 2] = static_cast<char>(word & 0xff);
        bytes[i * 4 + c * 2 + 1] = static_cast<char>(word >> 8);
      }
    }
    return bytes;
  }

 private:
  std::vector<double> left_;
  std::vector<double> right_;
};

double PieceSeconds(const Piece& piece) {
  return static_cast<double>(piece.chords.size() * piece.beatsPerChord) * 60.0 / piece.bpm;
}

std::string Render(const Piece& piece) {
  const double beat = 60.0 / piece.bpm;
  const double chordLength = beat * piece.beatsPerChord;
  Mix mix(PieceSeconds(piece));
  const std::vector<double> padTimbre = {1.0, 0.25, 0.08};
  const std::vector<double> pluckTimbre = {1.0, 0.5, 0.25, 0.12};
  const std::vector<double> bassTimbre = {1.0, 0.35};

  for (std::size_t c = 0; c < piece.chords.size(); ++c) {
    const std::vector<int>& notes = piece.chords[c].notes;
    const double start = static_cast<double>(c) * chordLength;

    // Pad: the chord held softly, each voice a little apart in the stereo field.
    for (std::size_t n = 0; n < notes.size(); ++n) {
      const double pan = notes.size() > 1 ? -0.4 + 0.8 * n / (notes.size() - 1) : 0.0;
      mix.AddTone(start, chordLength, NoteFrequency(notes[n]), 0.10, 0.25, 0.35, 0.0, padTimbre,
                  pan);
    }
    // Bass: the root two octaves down, held for the chord.
    mix.AddTone(start, chordLength * 0.9, NoteFrequency(notes[0] - 24), 0.22, 0.02, 0.2, 1.5,
                bassTimbre, 0.0);

    // Arpeggio: the chord tones an octave up, rising then falling, plucked.
    std::vector<int> pattern;
    for (int note : notes) pattern.push_back(note + 12);
    pattern.push_back(notes[0] + 24);
    for (std::size_t n = notes.size() - 1; n > 0; --n) pattern.push_back(notes[n] + 12);
    const int steps = piece.beatsPerChord * piece.arpStepsPerBeat;
    const double step = beat / piece.arpStepsPerBeat;
    for (int s = 0; s < steps; ++s) {
      const int note = pattern[static_cast<std::size_t>(s) % pattern.size()];
      const double pan = (s % 2 == 0) ? -0.3 : 0.3;
      mix.AddTone(start + s * step, step * 1.5, NoteFrequency(note), 0.16, 0.005, 0.3, 0.35,
                  pluckTimbre, pan);
    }
    if (piece.pulse) {
      for (int b = 0; b < piece.beatsPerChord; ++b) mix.AddThump(start + b * beat, 0.35);
    }
  }
  return mix.ToTrackBytes(0.6);
}

// Chords by scale degree over a root note: major and minor triads, with a seventh on request.
Chord Major(int root, bool seventh = false) {
  Chord chord{{root, root + 4, root + 7}};
  if (seventh) chord.notes.push_back(root + 10);
  return chord;
}
Chord Minor(int root, bool seventh = false) {
  Chord chord{{root, root + 3, root + 7}};
  if (seventh) chord.notes.push_back(root + 10);
  return chord;
}

// A transition from the end of one piece into the start of the next, over a dominant seventh
// of the target's first chord, at the target's tempo.
Piece Transition(const Piece& from, const Piece& to) {
  Piece piece = to;
  piece.name = from.name + "to" + to.name.substr(to.name.size() - 2);
  const int target = to.chords.front().notes.front();
  piece.chords = {from.chords.back(), Major(target + 7 - 12, true), to.chords.front()};
  // At least three seconds, whatever the tempo.
  piece.beatsPerChord = std::max(2, static_cast<int>(std::ceil(3.0 * piece.bpm / 60.0 / 3.0)));
  return piece;
}

std::vector<Group> DemoLibrary() {
  std::vector<Group> groups;

  // Forest: D major, unhurried.
  {
    const int D = 62, E = 64, Fs = 66, G = 67, A = 69, B = 71;
    Group g{"frs", {}};
    g.pieces.push_back(
        {"frs_01", {Major(D), Minor(B - 12), Major(G - 12), Major(A - 12)}, 84, 2, 2, false});
    g.pieces.push_back(
        {"frs_02", {Major(G - 12), Major(D), Minor(E - 12), Major(A - 12, true)}, 84, 2, 2, false});
    g.pieces.push_back({"frs_03",
                        {Minor(B - 12), Major(G - 12), Major(D), Minor(Fs - 12), Major(G - 12),
                         Major(A - 12, true)},
                        92,
                        2,
                        2,
                        false});
    groups.push_back(g);
  }
  // Cave: A minor, slow and sparse.
  {
    const int A = 57, C = 60, D = 62, E = 64, F = 65, G = 67;
    Group g{"cav", {}};
    g.pieces.push_back(
        {"cav_01", {Minor(A), Major(F - 12), Major(C), Major(G - 12)}, 66, 2, 2, false});
    g.pieces.push_back(
        {"cav_02", {Minor(D - 12, true), Minor(A), Major(E - 12, true)}, 60, 2, 2, false});
    g.pieces.push_back(
        {"cav_03", {Major(F - 12), Major(G - 12), Minor(A), Minor(A, true)}, 70, 2, 2, false});
    groups.push_back(g);
  }
  // Battle: E minor, driving, sixteenth-note arpeggios over a pulse.
  {
    const int E = 64, C = 60, D = 62, B = 59, A = 57, G = 55;
    Group g{"btl", {}};
    g.pieces.push_back(
        {"btl_01", {Minor(E - 12), Major(C - 12), Major(D - 12), Major(B - 12)}, 120, 4, 4, true});
    g.pieces.push_back({"btl_02",
                        {Minor(A - 12), Minor(E - 12), Major(C - 12), Major(B - 12, true)},
                        126,
                        4,
                        4,
                        true});
    g.pieces.push_back(
        {"btl_03",
         {Major(G), Major(D - 12), Minor(E - 12), Major(C - 12), Major(D - 12), Major(B - 12)},
         132,
         2,
         4,
         true});
    groups.push_back(g);
  }
  // Town: F major, light.
  {
    const int F = 65, G = 67, A = 69, Bb = 70, C = 60, D = 62;
    Group g{"twn", {}};
    g.pieces.push_back(
        {"twn_01", {Major(F - 12), Minor(D), Major(Bb - 12), Major(C, true)}, 100, 2, 2, false});
    g.pieces.push_back(
        {"twn_02", {Major(Bb - 12), Major(C), Minor(A - 12), Minor(D)}, 100, 2, 2, false});
    g.pieces.push_back(
        {"twn_03", {Minor(G - 12), Major(C, true), Major(F - 12), Major(F - 12)}, 96, 2, 2, false});
    groups.push_back(g);
  }

  // Transitions between consecutive pieces and back to the first, as the game would use them.
  for (Group& g : groups) {
    const std::vector<Piece> regular = g.pieces;
    for (std::size_t i = 0; i + 1 < regular.size(); ++i)
      g.pieces.push_back(Transition(regular[i], regular[i + 1]));
    g.pieces.push_back(Transition(regular.back(), regular.front()));
  }
  return groups;
}

void WriteFile(const stdfs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The player finds its Music folder whatever its case, so any of them counts as existing.
std::vector<stdfs::path> ExistingMusicFolders(const stdfs::path& folder) {
  std::vector<stdfs::path> found;
  for (const stdfs::directory_entry& entry : stdfs::directory_iterator(folder)) {
    if (SameIgnoringAsciiCase(entry.path().filename().string(), "Music")) found.push_back(entry);
  }
  return found;
}

// Leftovers of interrupted runs: hidden, never read by the player, but not worth keeping.
void RemovePartialLeftovers(const stdfs::path& folder) {
  for (const stdfs::directory_entry& entry : stdfs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(kPartialPrefix, 0) == 0)
      stdfs::remove_all(entry.path());
  }
}

int Run(const stdfs::path& folder, bool force) {
  stdfs::create_directories(folder);
  const std::vector<stdfs::path> existing = ExistingMusicFolders(folder);
  if (!existing.empty() && !force) {
    std::fprintf(stderr,
                 "make-demo-game: %s already exists; not overwriting it (use --force to replace "
                 "it)\n",
                 existing.front().c_str());
    return 1;
  }
  RemovePartialLeftovers(folder);

  const stdfs::path partial = folder / (kPartialPrefix + std::to_string(getpid()));
  stdfs::create_directory(partial);
  try {
    std::uintmax_t totalBytes = 0;
    int entries = 0;
    for (const Group& group : DemoLibrary()) {
      stdfs::create_directory(partial / group.name);
      ++entries;
      for (const Piece& piece : group.pieces) {
        const std::string bytes = Render(piece);
        WriteFile(partial / group.name / (piece.name + ".raw"), bytes);
        std::printf("  Music/%s/%s.raw  %.1f s\n", group.name.c_str(), piece.name.c_str(),
                    static_cast<double>(bytes.size()) / (kRate * 4.0));
        totalBytes += bytes.size();
        ++entries;
      }
    }
    // Replace an old library only now that the new one is complete.
    for (const stdfs::path& old : existing) {
      const stdfs::path doomed =
          folder / (kPartialPrefix + std::string("old-") + old.filename().string());
      stdfs::rename(old, doomed);
      stdfs::remove_all(doomed);
    }
    stdfs::rename(partial, folder / "Music");
    std::printf("make-demo-game: wrote %s with %d entries (groups and tracks), %.1f MB\n",
                (folder / "Music").c_str(), entries, static_cast<double>(totalBytes) / 1e6);
    return 0;
  } catch (...) {
    std::error_code ignored;
    stdfs::remove_all(partial, ignored);
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--force") {
      force = true;
    } else if (arg == "-h" || arg == "--help") {
      std::printf(
          "usage: make-demo-game [--force] <folder>\n"
          "Writes <folder>/Music, a demo library of synthesized tracks.\n");
      return 0;
    } else {
      folders.push_back(arg);
    }
  }
  if (folders.size() != 1) {
    std::fprintf(stderr, "usage: make-demo-game [--force] <folder>\n");
    return 2;
  }
  try {
    return Run(folders.front(), force);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-demo-game: %s\n", e.what());
    return 1;
  }
}
