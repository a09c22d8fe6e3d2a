#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/sprecher/cloud/cloud.h"
#include "files/sprecher/cloud/lauf.h"
#include "files/sprecher/modelle.h"
#include "files/sprecher/ton.h"
#include "files/sprecher/trennung/trennung.h"

// What the speaker bridge is made of: the collaborators it calls, each
// behind a small interface so that tests hand in their own, and the event
// its workers post into the interface thread.
namespace quorvel::sprecher::qt {

using Json = nlohmann::ordered_json;

// The session store: reads and the atomic write under the library's lock.
class Ablage {
 public:
  virtual ~Ablage() = default;
  virtual std::optional<std::string> audio_pfad(const std::string& kennung) const = 0;
  virtual std::optional<Json> laden(const std::string& kennung) const = 0;
  virtual void speichern(const std::string& kennung, const Json& daten) const = 0;
};
std::shared_ptr<Ablage> ablage_ueber(std::filesystem::path basis);

// The one local separator of a bridge. Serialises its own runs.
class Lokal {
 public:
  virtual ~Lokal() = default;
  virtual std::string stimme() const = 0;
  virtual bool bereit() const = 0;
  virtual trennung::Ergebnis trenne(std::span<const float> audio, const trennung::LaufOptionen& o) = 0;
  virtual void schliessen() = 0;
};
// The engine on the user's own voice-print model.
std::shared_ptr<Lokal> lokal_standard();

// A cloud separator with its consent record, made anew for every use.
class Cloud {
 public:
  virtual ~Cloud() = default;
  virtual std::pair<bool, std::string> bereit() const = 0;
  virtual std::pair<trennung::Ergebnis, Json> trenne(std::span<const float> audio,
                                                     const cloud::TrennOptionen& o) const = 0;
  virtual cloud::Zustimmung& zustimmung() const = 0;
};
std::shared_ptr<Cloud> cloud_ueber(cloud::Schluessel schluessel, std::shared_ptr<cloud::Zustimmung> zustimmung);

// The model catalogue's services; `modelle_standard` binds them to the
// catalogue and the model folder.
struct Modelle {
  std::function<bool()> laden_erlaubt;
  std::function<Json(std::string_view stimme)> stimmen_status;
  std::function<std::vector<std::string>(std::string_view stimme)> fehlende;
  // Whether the catalogue lists the id and may deliver it.
  std::function<bool(std::string_view kennung)> lieferbar;
  std::function<std::uintmax_t(std::string_view kennung)> groesse;
  std::function<void(std::string_view kennung, const modelle::Fortschritt& fortschritt)> herunterladen;
  std::function<std::optional<Json>()> eigenes;
  std::function<std::pair<bool, std::string>(const std::string& pfad)> eigenes_setzen;
  std::function<void()> eigenes_entfernen;
};
Modelle modelle_standard();

using Laden16k = std::function<ton::Ton(const std::filesystem::path& pfad, const core::CancelEvent* abbrechen)>;

struct Teile {
  std::shared_ptr<Ablage> ablage;  // required
  // Empty: the engine on the user's own model, made on first use.
  std::function<std::shared_ptr<Lokal>()> lokal;
  // Empty: there is no cloud way.
  std::function<std::shared_ptr<Cloud>()> cloud;
  std::function<bool()> diktat_aktiv;
  std::function<QString(const QString& key, const QString& rueckfall)> uebersetzen;
  std::function<QString()> sprache;  // empty: always "de"
  std::optional<Modelle> modelle;    // none: modelle_standard()
  Laden16k laden;                    // empty: ton::lade_16k
  // How long the destructor waits for each worker before it lets it go.
  std::chrono::milliseconds faden_frist{10000};
};

// One report of a worker. `lauf` is 0 for the model download.
struct Ereignis {
  enum class Art { Lade, Modelle, Stand, Fertig, Fehler };
  Art art = Art::Stand;
  std::uint64_t lauf = 0;
  QString sitzung;
  double anteil = 0.0;
  QString phase;
  bool ok = false;
  QString code;
  std::shared_ptr<const trennung::Ergebnis> ergebnis;
  std::shared_ptr<const Json> saetze;  // the cloud's sentences, or none
  QString weg;
  std::optional<int> anzahl;
};

// The interface text of an error code: the translation when it gives a
// non-empty text, else the German fallback; unknown codes read as
// "rechnen". Never raises.
QString _text(const QString& code,
              const std::function<QString(const QString&, const QString&)>& uebersetzen = {});

}  // namespace quorvel::sprecher::qt
