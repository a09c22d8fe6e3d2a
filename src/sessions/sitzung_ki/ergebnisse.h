#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

// The result records of the session AI jobs. Immutable values once built;
// als_dict gives the mapping the interface shows and the summary file keeps.
namespace quorvel::sitzung_ki {

struct Punkt {
  std::string text;
  std::optional<double> start_s;
  nlohmann::ordered_json als_dict() const;
  bool operator==(const Punkt&) const = default;
};

struct Kapitel {
  std::string titel;
  double start_s = 0.0;
  std::string kurz;
  nlohmann::ordered_json als_dict() const;
  bool operator==(const Kapitel&) const = default;
};

struct Zusammenfassung {
  std::string titel;
  std::string worum;
  std::vector<Punkt> punkte;
  std::vector<Kapitel> kapitel;
  std::string art;
  // Keys in this order: titel, worum, punkte, kapitel, art.
  nlohmann::ordered_json als_dict() const;
  bool operator==(const Zusammenfassung&) const = default;
};

// One piece's or one merged group's note inside the long-text path.
struct Teil {
  std::string titel;
  double start_s = 0.0;
  std::string zusammenfassung;
  std::vector<Punkt> punkte;
  bool operator==(const Teil&) const = default;
};

struct Aufgabe {
  std::string text;
  std::string wer;
  std::optional<double> start_s;
  bool fuer_mich = false;
  nlohmann::ordered_json als_dict() const;
  bool operator==(const Aufgabe&) const = default;
};

struct Lernkarte {
  std::string frage;
  std::string antwort;
  nlohmann::ordered_json als_dict() const;
  bool operator==(const Lernkarte&) const = default;
};

struct Folie {
  std::string titel;
  std::vector<std::string> stichpunkte;
  nlohmann::ordered_json als_dict() const;
  bool operator==(const Folie&) const = default;
};

}  // namespace quorvel::sitzung_ki
