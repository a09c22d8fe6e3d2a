#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sessions/sitzung/sitzung.h"

// What the session bridge needs of a recording and of the things around it,
// so that every collaborator can be replaced: the recording handle, the
// choices a new recording is built with, the main bridge's settings and
// translations. Qt-free; the bridge (sessions/qt/sitzung.h) includes it.
namespace quorvel::ui_qml::sitzung_steuerung {

// A recording as the bridge drives it: the recording child's client or
// what a test factory returns. start, pause, weiter and stop may block and
// raise; the reads never wait.
class Aufnahme {
 public:
  virtual ~Aufnahme() = default;
  virtual void start() = 0;
  virtual void pause() = 0;
  virtual void weiter() = 0;
  virtual nlohmann::ordered_json stop() = 0;
  virtual std::optional<double> markiere() = 0;
  virtual std::filesystem::path ordner() const = 0;
  virtual std::string fehler() const = 0;
  virtual std::vector<double> marken() const = 0;
  virtual double dauer_s() const = 0;
  virtual std::string bild_stoerung() const = 0;
  // "laeuft", "pause", ... as the recording reports it.
  virtual std::string zustand() const = 0;
  // Peak per track ("mikro", "desktop") since the last call.
  virtual std::map<std::string, double> pegel() = 0;
};

// The choices a recording starts with, read once.
struct StartWahl {
  std::string quelle;
  std::string owner;
  std::optional<int> mikro_device;  // none: the system's default input
  std::string mikro_name;
  std::string ausgabe;     // endpoint id; "" = the system's default output
  std::string ziel_ordner; // the storage place
  sitzung::Ereignis auf_ereignis;
  std::optional<std::string> bildschirm;
  std::optional<std::array<int, 4>> bild_lage;  // x, y, breite, hoehe of that screen
  int bildrate = 15;
  int bildhoehe = 1080;
  std::string qualitaet;
};

// What the main bridge lends: settings and translations. Each may be empty;
// a missing settings reader gives every default.
struct Hinterland {
  std::function<nlohmann::ordered_json(const std::string& schluessel, const nlohmann::ordered_json& vorgabe)> cfg;
  std::function<void(const std::string& schluessel, const nlohmann::ordered_json& wert)> cfg_set;
  std::function<void()> cfg_save;
  std::function<std::string(const std::string& schluessel)> tr;
  // The interface language ("de", "en", ...); empty: unknown.
  std::function<std::string()> sprache;
};

using AufnahmeFabrik = std::function<std::shared_ptr<Aufnahme>(const StartWahl& wahl)>;

// The default recording: the recording child's client over a new session
// folder under `basis`, with the choices as its parameters.
std::shared_ptr<Aufnahme> fern_aufnahme(const std::filesystem::path& basis, const StartWahl& wahl);

// A recording child that still records under `basis` (left by an earlier
// run of the program), taken over; none when no child answers.
std::shared_ptr<Aufnahme> fern_uebernehmen(const std::filesystem::path& basis, sitzung::Ereignis auf_ereignis);

}  // namespace quorvel::ui_qml::sitzung_steuerung
