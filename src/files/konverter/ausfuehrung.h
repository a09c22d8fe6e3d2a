#pragma once

#include "files/konverter/arbeiter.h"
#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/konverter/fortschritt.h"
#include "files/konverter/ziele.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One conversion job from detection to the published output, with its job
// and result records. Blocks; meant for a worker thread.
namespace quorvel::konverter::ausfuehrung {

struct Auftrag {
  Auftrag(std::filesystem::path quelle_, std::string ziel_id_);

  std::filesystem::path quelle;  // only ever read
  std::string ziel_id;
  ziele::Optionen optionen;
  std::optional<std::filesystem::path> ausgabe_ordner;  // none: beside the source
  std::string id;                                       // 12 fresh hex digits unless set
  std::vector<std::filesystem::path> quellen;           // a job over several files (Understand targets)
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();
  std::string namensart = "umgewandelt";
};

struct Ergebnis {
  std::filesystem::path quelle;
  std::filesystem::path ausgabe;
  std::uint64_t groesse_vorher = 0;
  std::uint64_t groesse_nachher = 0;
  double sekunden = 0.0;
  std::vector<texte::T> hinweise;
  std::string sitzung_id;
  std::vector<std::filesystem::path> ausgaben;
  std::string gruppe = "umwandeln";

  bool kleiner() const { return groesse_nachher < groesse_vorher; }
  double ersparnis() const {
    return groesse_vorher == 0 ? 0.0
                               : 1.0 - static_cast<double>(groesse_nachher) / static_cast<double>(groesse_vorher);
  }
};

// Runs the job and answers its result; raises KonverterFehler or
// KonverterAbbruch and nothing else once detection has begun. Without a
// token the job cannot be cancelled; without capabilities they are measured.
Ergebnis umwandeln(const Auftrag& auftrag, const Fortschritt& fortschritt = {},
                   const std::optional<fehler::Abbruch>& abbruch = std::nullopt,
                   const std::optional<ziele::Faehigkeiten>& f = std::nullopt);

// The worker for a kind of file and a target; "K-UNBEKANNT-ART" for a kind
// without one.
arbeiter::Arbeiter arbeiter_fuer(const erkennung::Erkannt& e, const ziele::Ziel& ziel);

}  // namespace quorvel::konverter::ausfuehrung
