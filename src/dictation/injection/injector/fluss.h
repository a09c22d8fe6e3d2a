#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Pacing of output: a plan spreads the characters of one output over a
// short budget, so text runs into the window steadily (word by word inside a
// stream, like the live preview) instead of in one jump. It only ever waits
// when a path is ahead of it, never after the last character, and is left
// out wherever waiting would only cost time. It also holds the piece-size
// rule of the acknowledged outputs: pieces grow while pickup probes are
// expensive and fall back as soon as one is cheap.
namespace quorvel::injector {

inline constexpr double _FLUSS_BUDGET_S = 0.18;
inline constexpr double _FLUSS_JE_ZEICHEN_S = 0.004;
inline constexpr std::int64_t _FLUSS_SCHRITTE = 18;
inline constexpr double _FLUSS_STAU_S = 0.04;
inline constexpr double _FLUSS_STROM_DECKEL_S = 0.4;
inline constexpr double _FLUSS_TRAEGE_S = 0.005;
// Shorter waits are not worth a sleep.
inline constexpr double _FLUSS_KLEINSTE_WARTE_S = 0.0005;

inline constexpr std::size_t _STUECK = 16;
inline constexpr std::size_t _STUECK_MAX = 256;
inline constexpr double _RUNDRUF_TEUER_S = 0.0002;

// The time plan of one output of `n` characters.
class Fluss {
 public:
  explicit Fluss(std::int64_t n, bool wortweise = false);

  std::int64_t n;
  bool wortweise;
  double budget;
  double t0;
  std::int64_t raus = 0;
  double gewartet = 0.0;

  // The most characters one step may put out.
  std::int64_t gruppe() const;
  // `k` characters went out, the last of them `letztes` (0: unknown); waits
  // when the output is ahead of the plan.
  void schritt(std::int64_t k, char32_t letztes = 0);
};

// The one sleep of the plans, on the platform's clock.
void _fluss_schlaf(double sekunden);

// The size of the next piece after a confirmed one of `groesse` characters
// whose pickup probe took `dauer_s`.
std::size_t _naechstes_stueck(std::size_t groesse, double dauer_s);
// Where the piece starting at `fertig` ends (exclusive): the next
// `stueckgroesse` characters, with a plan at most its group beyond
// `fertig`, and word-wise just after a blank found from one character before
// that end up to 12 after it, never beyond `stueckgroesse`.
std::size_t _stueck_ende(const std::u32string& text, std::size_t fertig, std::size_t stueckgroesse,
                         const Fluss* fluss);

// The per-thread markers: the plan of the output running on this thread,
// and the state of the streamed dictation on this thread.
struct Flussmerker {
  std::optional<Fluss> plan;
};
struct Strommerker {
  bool an = false;               // a stream piece is being put out now
  std::optional<double> ende;    // when the last stream piece finished
  double gewartet = 0.0;         // waits of this streamed dictation so far
  std::int64_t bereits = 0;      // characters of this dictation delivered so far
};
Flussmerker& _fluss_merker();
Strommerker& _strom_merker();
// A streamed dictation starts on this thread.
void _strom_merker_zuruecksetzen();

Fluss* _fluss_jetzt();
bool _im_strom();
// Pieces that follow each other back to back, or a stream that has waited
// enough, go out without a plan.
bool _strom_staut();

// One output of `n` characters: installs a plan on the calling thread when
// pacing pays (more than one character, a target that takes whole blocks and
// no layout keys, real input, no jam) and removes it on every way out,
// adding its waits to the stream's.
class Flussrahmen {
 public:
  explicit Flussrahmen(std::size_t n);
  ~Flussrahmen();
  Flussrahmen(const Flussrahmen&) = delete;
  Flussrahmen& operator=(const Flussrahmen&) = delete;
};

}  // namespace quorvel::injector
