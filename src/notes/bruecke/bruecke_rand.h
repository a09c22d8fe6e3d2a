#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "notes/bruecke/dienst.h"

// The service abilities behind the dashboard's edge: the cloud recognition
// key, the small wake model, the backup at sign-out and the usage meter.
// A reduced service or the fallback store lacks any of them; the bridge asks
// with `kann` at the moment of use.
// May include: the standard library, nlohmann/json and the bridge's service
// interface; no Qt.
namespace quorvel::sprachnotizen_bruecke {

// The user's own key for the cloud provider, kept by the service in the
// system's credential store; the bridge never holds it.
class SchluesselAblage {
 public:
  virtual ~SchluesselAblage() = default;
  virtual bool schluessel_vorhanden() = 0;
  // Checks the form and stores; raises with a text that never holds the key.
  virtual void schluessel_setzen(const std::string& text) = 0;
  virtual void schluessel_entfernen() = 0;
  // Asks the provider: valid, and a readable sentence. May take seconds.
  virtual std::pair<bool, std::string> schluessel_pruefen() = 0;
};

class KleinesModellAuskunft {
 public:
  virtual ~KleinesModellAuskunft() = default;
  // The main model listens for the wake phrase: the small one is missing.
  virtual bool kleines_modell_fehlt() = 0;
};

class Sicherung {
 public:
  virtual ~Sicherung() = default;
  // Writes what is new of a running recording's backup, at once.
  virtual void sichern_jetzt() = 0;
};

// The part choices of the usage split.
struct TeileWahl {
  bool titel_lokal = true;
  bool erkennung_groq = false;
};

// What the usage view reads of a meter, as JSON the view checks the shape
// of: `oben` and `kacheln` lists of value records, `graph` one record,
// `teile` a list of part records, `diktate` the pair [rows, kept count].
class VerbrauchsLeser {
 public:
  virtual ~VerbrauchsLeser() = default;
  virtual nlohmann::ordered_json oben() = 0;
  virtual nlohmann::ordered_json kacheln() = 0;
  virtual nlohmann::ordered_json graph(int groesse, int zeitraum) = 0;
  // Without `wahl`, the measure alone. A meter that does not know the
  // choices raises std::invalid_argument when given them.
  virtual nlohmann::ordered_json teile(int groesse, const std::optional<TeileWahl>& wahl) = 0;
  virtual nlohmann::ordered_json diktate(bool alle) = 0;
};

// A service that measures its own usage.
class VerbrauchsAnbieter {
 public:
  virtual ~VerbrauchsAnbieter() = default;
  virtual std::shared_ptr<VerbrauchsMesser> verbrauch() = 0;
};

}  // namespace quorvel::sprachnotizen_bruecke
