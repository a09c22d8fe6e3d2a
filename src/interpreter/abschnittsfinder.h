#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// Cuts a stream of mono float samples into speech sections by the energy of
// fixed windows. It has no thread and no clock: time is counted in samples,
// so the same samples give the same sections however the stream is cut into
// blocks. One finder serves one stream on one thread at a time.
namespace quorvel::dolmetscher_gegen {

inline constexpr int RATE_EIN = 16000;
inline constexpr double FENSTER_S = 0.02;
inline constexpr double SCHWELLE_DB = -42.0;
inline constexpr double STILLE_ENDE_S = 0.6;
inline constexpr double HOECHSTDAUER_S = 15.0;
inline constexpr double MINDESTSPRACHE_S = 0.4;
inline constexpr double VORLAUF_S = 0.2;
inline constexpr double NACHLAUF_S = 0.2;

using Abschnitt = std::vector<float>;

class Abschnittsfinder {
 public:
  // A fractional rate is cut toward zero.
  explicit Abschnittsfinder(double rate = RATE_EIN);

  // The sections this block completed, in order; samples that do not fill a
  // whole window wait for the next block.
  std::vector<Abschnitt> gib(std::span<const float> block);
  // Back to idle: waiting samples, pre-roll and the open section are gone.
  void zuruecksetzen();
  // Closes the open section now, first dropping its last `kuerzen` windows;
  // none when it holds too little speech or nothing. Idle afterwards either
  // way; waiting samples shorter than a window stay.
  std::optional<Abschnitt> _schliesse(std::size_t kuerzen = 0);

  // The samples of the open section (whole windows), or null while idle.
  const std::vector<float>* _offen() const { return offen_ ? &*offen_ : nullptr; }

  int rate() const { return _rate; }
  std::size_t fenster() const { return _fenster; }
  double schwelle() const { return _schwelle; }
  std::size_t max_fenster() const { return _max_fenster; }
  std::size_t stille_ende() const { return _stille_ende; }
  std::size_t min_sprache() const { return _min_sprache; }
  std::size_t vorlauf() const { return _vorlauf; }
  std::size_t nachlauf() const { return _nachlauf; }

 private:
  std::optional<Abschnitt> _fenster_dazu(std::span<const float> f, bool sprache);
  bool ist_sprache(std::span<const float> f) const;

  int _rate;
  std::size_t _fenster;
  double _schwelle;
  std::size_t _max_fenster;
  std::size_t _stille_ende;
  std::size_t _min_sprache;
  std::size_t _vorlauf;
  std::size_t _nachlauf;

  std::vector<float> _rest;
  std::vector<float> _vor;  // at most _vorlauf windows, oldest first
  std::optional<std::vector<float>> offen_;
  std::size_t _sprache = 0;
  std::size_t _stille = 0;
};

}  // namespace quorvel::dolmetscher_gegen
