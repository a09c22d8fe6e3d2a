#pragma once

#include "notes/verbrauch/werte.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The usage history in memory: the last hour of samples as they were taken,
// minute buckets for two days and hour buckets for a year, and the one-line
// text of the history file. No file work and no lock here: its owner
// serialises every access and does the reading and writing.
namespace quorvel::sprachnotizen::verbrauch {

inline constexpr std::size_t RING = 3600;
// A pause in sampling weighs at most this much in the means of the ring.
inline constexpr double LUECKE_MAX_S = 30.0;

// All samples whose wall-clock time falls into one minute or hour, summed
// over the feature's parts; the five-element lists follow GROESSEN.
struct Eimer {
  std::int64_t n = 0;
  std::array<double, 5> s{};
  std::array<std::optional<double>, 5> m{};
  std::int64_t dn = 0;
  std::array<double, 5> dsum{};
};

// One series of the usage graph for one quantity over one period.
struct Reihe {
  std::vector<std::optional<double>> werte;
  std::vector<std::optional<double>> spitzen;
  std::vector<double> zeiten;
  bool lang = false;
  bool luecke = false;
  std::optional<double> mittel;
  std::optional<double> spitze;
  std::optional<double> leerlauf;
  std::optional<double> diktat;
  double beginn = 0.0;
  double ende = 0.0;
};

// Why a history text was refused; the owner sets such a file aside.
class LadeFehler : public std::runtime_error {
 public:
  enum class Art { KeinJson, AndereVersion, FalscherTyp };
  LadeFehler(Art art, const std::string& text) : std::runtime_error(text), art_(art) {}
  Art art() const noexcept { return art_; }

 private:
  Art art_;
};

class Verlauf {
 public:
  Verlauf() = default;

  void probe(const Probe& p);
  std::string als_json() const;
  // Merges the buckets of a history text; raises LadeFehler. Buckets merged
  // before a failure stay.
  void laden(std::string_view text);

  // `jetzt` is the wall clock in Unix seconds, the anchor of the long periods.
  Reihe reihe(int g, int z, double jetzt) const;
  Reihe reihe(int g, int z) const;

  // Oldest first; the last one is the newest sample.
  const std::deque<Probe>& eintraege() const noexcept { return eintraege_; }
  const std::map<std::int64_t, Eimer>& minuten() const noexcept { return minuten_; }
  const std::map<std::int64_t, Eimer>& stunden() const noexcept { return stunden_; }

 private:
  Reihe reihe_kurz(int g, int z) const;
  Reihe reihe_lang(int g, int z, double jetzt) const;

  std::deque<Probe> eintraege_;
  std::map<std::int64_t, Eimer> minuten_;
  std::map<std::int64_t, Eimer> stunden_;
};

}  // namespace quorvel::sprachnotizen::verbrauch
