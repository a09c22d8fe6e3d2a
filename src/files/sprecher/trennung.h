#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The records of a separation run, local or through the cloud: the settings
// of the local engine and the result both paths return.
namespace quorvel::sprecher::trennung {

inline constexpr int RATE = 16000;
inline constexpr int MAX_SPRECHER = 8;

struct Einstellungen {
  double vorschub_s = 1.0;
  double schwelle = 0.35;
  double min_anteil = 0.05;
  double min_abdruck_s = 0.5;
  double min_segment_s = 0.15;
  double luecke_s = 0.25;
  int stapel = 8;
  bool verfeinern = true;
};

struct Segment {
  double start = 0.0;
  double ende = 0.0;
  std::string sprecher;
  bool operator==(const Segment&) const = default;
};

struct Ergebnis {
  std::vector<Segment> segmente;
  int anzahl = 0;
  double dauer_s = 0.0;
  std::string modell;
  double rechenzeit_s = 0.0;

  // The stored form: [start, end, label] per segment, times to three
  // decimals (ties to even).
  nlohmann::ordered_json als_liste() const;
};

}  // namespace quorvel::sprecher::trennung
