#pragma once

#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/konverter/fortschritt.h"
#include "files/konverter/ziele.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Where other features dock their own targets of the group "verstehen"
// (transcripts, speakers, follow-up work, the audio workshop) without
// touching the converter's own target table. One registry per process,
// kept in memory only.
namespace quorvel::konverter::ziele_verstehen {

inline constexpr std::string_view VERSTEHEN = "verstehen";
inline constexpr std::string_view UMWANDELN = "umwandeln";

struct Pruefung {
  bool ok = true;
  texte::T grund;
  texte::T hinweis;
};

struct VerstehenAuftrag {
  std::filesystem::path quelle;
  std::string ziel_id;
  erkennung::Erkannt erkannt;
  std::vector<std::filesystem::path> quellen;
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();
  std::optional<std::filesystem::path> ausgabe_ordner;
  std::string auftrag_id;
  // `quellen`, or `quelle` alone when there are none.
  std::vector<std::filesystem::path> alle_quellen() const {
    return quellen.empty() ? std::vector<std::filesystem::path>{quelle} : quellen;
  }
};

struct VerstehenErgebnis {
  std::vector<std::filesystem::path> ausgaben;  // the first is what "Öffnen" opens
  std::string sitzung_id;
  std::vector<texte::T> hinweise;
};

struct VerstehenZiel {
  std::string id;
  texte::T name;
  std::string endung;
  std::set<erkennung::Typ> typen;
  // The work of one job; nothing answered is a fault of the target.
  std::function<std::optional<VerstehenErgebnis>(const VerstehenAuftrag&, const ausfuehrung::Fortschritt&,
                                                 const fehler::Abbruch&)>
      ausfuehren;
  std::function<Pruefung(const erkennung::Erkannt&)> pruefe;  // empty: always available
  int ordnung = 100;
  texte::T hinweis;
};

// Raises std::invalid_argument("Ziel braucht eine Kennung") for an empty id
// or one with white space at either end; replaces a target of the same id.
void registriere(VerstehenZiel ziel);
bool entferne(const std::string& id);
// Sorted by `ordnung`, then id; a snapshot later registrations leave alone.
std::vector<std::shared_ptr<const VerstehenZiel>> alle();
std::shared_ptr<const VerstehenZiel> finde(const std::string& id);
bool ist_verstehen(const std::string& id);

// The registered targets that accept the file's kind, available ones first;
// a check that throws lists its target as unavailable, never as an error.
std::vector<ziele::Ziel> ziele_fuer_erkannt(const erkennung::Erkannt& e);

// Runs the target on the calling thread. "K-ZIEL" for an id not registered,
// "K-ZIEL-ERGEBNIS" when the target answers nothing; whatever it raises
// passes on.
VerstehenErgebnis ausfuehren(const std::string& ziel_id, const VerstehenAuftrag& auftrag,
                             const ausfuehrung::Fortschritt& melde, const fehler::Abbruch& abbruch);

}  // namespace quorvel::konverter::ziele_verstehen
