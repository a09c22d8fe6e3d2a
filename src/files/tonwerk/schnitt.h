#pragma once

#include "files/tonwerk/proben.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The workshop's cut arithmetic: time ranges in seconds of the source's time
// line, sample cuts and seam fades. Pure functions; loosely typed cut lists
// never make them fail, unusable entries are dropped.
namespace quorvel::tonwerk::schnitt {

inline constexpr double UEBERGANG_MS = 15.0;
// Ranges must be longer than this; gaps of at most this much are merged.
inline constexpr double MIN_BEREICH_S = 0.0001;

using Bereich = std::pair<double, double>;
using Bereiche = std::vector<Bereich>;
// (von, bis) sample positions from the stream's first sample, bis exclusive.
using Schnitt = std::pair<std::int64_t, std::int64_t>;
using Schnitte = std::vector<Schnitt>;

// A finite number from a number, a boolean (0/1) or a decimal text (read
// without regard to the locale, white space around allowed); none otherwise.
std::optional<double> zahl(const nlohmann::ordered_json& x);

// Sorted, merged, inside 0..dauer; reversed pairs swapped; entries without
// two finite numbers or not longer than MIN_BEREICH_S dropped.
Bereiche normalisieren(const nlohmann::ordered_json& entfernen, std::optional<double> dauer = std::nullopt);
Bereiche normalisieren(const Bereiche& entfernen, std::optional<double> dauer = std::nullopt);

// Sums in list order with compensation.
double entfernte_summe(const Bereiche& entfernen);
double entfernt_bis(const Bereiche& entfernen, double t);
double neue_dauer(double dauer, const Bereiche& entfernen);
double neue_dauer(double dauer, const nlohmann::ordered_json& entfernen);

// Source time to the time of the edited result; none for a time cut out
// (a range's start belongs to the cut, its end does not).
class Zeitkarte {
 public:
  explicit Zeitkarte(const Bereiche& entfernen, std::optional<double> dauer = std::nullopt);
  explicit Zeitkarte(const nlohmann::ordered_json& entfernen, std::optional<double> dauer = std::nullopt);
  std::optional<double> operator()(double t) const;
  std::optional<double> operator()(const nlohmann::ordered_json& t) const;
  const Bereiche& bereiche() const { return n_; }

 private:
  Bereiche n_;
  std::vector<double> starts_;
  std::vector<double> vorher_;
};

// The ranges of the marked sentences ({"start","ende"} or [start, ende]),
// widened by puffer_s on each side; invalid indices are skipped.
Bereiche bereiche_aus_saetzen(const nlohmann::ordered_json& saetze, const nlohmann::ordered_json& markiert,
                              double puffer_s = 0.0);

// Every bound to the nearest frame instant (half to even), normalised again.
Bereiche auf_bilder_runden(const Bereiche& entfernen, std::optional<double> fps,
                           std::optional<double> dauer = std::nullopt);

Schnitte schnitt_samples(const Bereiche& entfernen, int rate, double t_start = 0.0,
                         std::optional<std::int64_t> gesamt = std::nullopt);

// The gain of `laenge` samples from source position `start`: raised-cosine
// fades of `blende` samples before and after every cut.
std::vector<float> blenden(std::size_t laenge, std::int64_t start, const Schnitte& schnitte, std::int64_t blende);

// The block from source position `start` with the fades applied and the cut
// samples left out; consecutive blocks give the same samples as one whole.
Proben ton_stueck_schneiden(const Proben& stueck, std::int64_t start, const Schnitte& schnitte, std::int64_t blende);

// A whole recording cut at `rate` (positive) with fades of `uebergang_ms`.
Proben schneide_array(const Proben& daten, int rate, const nlohmann::ordered_json& entfernen,
                      double uebergang_ms = UEBERGANG_MS);

}  // namespace quorvel::tonwerk::schnitt
