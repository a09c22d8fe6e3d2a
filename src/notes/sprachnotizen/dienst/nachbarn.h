#pragma once

#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the service needs of two neighbours that live elsewhere: the usage
// measurement and the notes-folder watch. Small on purpose, so the service
// runs with either missing.
namespace quorvel::sprachnotizen::dienst {

class Verbrauch {
 public:
  virtual ~Verbrauch() = default;
  // The local title model was just used.
  virtual void titel_genutzt() = 0;
  // The local title model now in use: cleaned address and model.
  virtual void titel_einstellen(const std::string& adresse, const std::string& modell) = 0;
  // Ends the sampling for good.
  virtual void schliessen() = 0;
  // One of the own recognition servers ("haupt", "weck") and how to ask for
  // its process; an empty query: the service has no such server now.
  virtual void server_melden(const std::string& schluessel, std::function<std::optional<int>()> pid) {
    (void)schluessel;
    (void)pid;
  }
  // Listening was switched on or off.
  virtual void aktiv(bool an) { (void)an; }
  // The recording of a note began (true) or stopped (false).
  virtual void diktat(bool laeuft) { (void)laeuft; }
};

// The models an AI server at an address has loaded; none: nothing answered.
using ModelleAbfrage = std::function<std::optional<std::vector<std::string>>(const std::string& adresse)>;

struct VerbrauchAuftrag {
  std::filesystem::path daten;
  std::any quelle;         // empty: the system's default sampling
  ModelleAbfrage modelle;  // empty: the measurement's own query
};
using VerbrauchBauen = std::function<std::shared_ptr<Verbrauch>(const VerbrauchAuftrag&)>;

class Ordnerwache {
 public:
  virtual ~Ordnerwache() = default;
  virtual void starten() = 0;
  // The folder as it is now counts as seen.
  virtual void bekannt_machen() = 0;
  // Ends the watch thread; idempotent.
  virtual void stoppen() = 0;
};
using WacheBauen =
    std::function<std::unique_ptr<Ordnerwache>(const std::filesystem::path& ordner, std::function<void()> geaendert)>;

}  // namespace quorvel::sprachnotizen::dienst
