#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sessions/sitzung_erkennung/abschnitte.h"
#include "sessions/sitzung_erkennung/saetze.h"
#include "sessions/sitzung_erkennung/tempo.h"

// One stored recording recognised segment by segment on a worker thread of
// its own, giving way to every dictation, every result on disk at once, and
// carried on after a pause, a close or a crash at the last stored segment.
// The working folder "erkennung" inside the session folder is its alone.
namespace quorvel::sitzung_erkennung {

inline constexpr const char* ORDNER = "erkennung";
inline constexpr const char* PLAN = "plan.json";
inline constexpr const char* ERGEBNIS = "ergebnis.json";
inline constexpr int VERSION = 1;

// The recognition function was told to stop while it waited for the engine:
// the segment is not stored and is computed again when the run goes on.
class Unterbrochen : public std::runtime_error {
 public:
  Unterbrochen() : std::runtime_error("Erkennung unterbrochen") {}
};

// The samples of one segment (16 kHz, one channel, at most 30 s) to a text
// or an array of {start, end, text} pieces.
using Erkenne = std::function<Json(const std::vector<float>& ton)>;

struct ErkennungOptionen {
  Erkenne erkenne;                                      // required
  std::function<bool()> darf_weiter;                    // false: a dictation goes first
  std::function<void(const Json& stand)> auf_stand;     // every change, from any thread
  std::optional<std::vector<std::string>> spuren;       // channel names from the session header
  bool grafikkarte = false;
  std::string kennung;
  std::optional<std::filesystem::path> tempo_datei;     // none: erkennung-tempo.json beside the session folder
  std::function<void()> vor_start;                      // once per run before its first segment, unmeasured
  std::function<double()> uhr;                          // seconds of a steady clock
  double warte_takt_s = 0.2;
  // Given the run's stop test once, at construction; it answers true once
  // the object is gone.
  std::function<void(std::function<bool()> soll_halten)> halt_an;
  // Seconds the latest `erkenne` waited for the engine: a dictation's turn,
  // not this machine's computing time.
  std::function<double()> wartezeit_s;
};

// Reads a JSON file; none when it cannot be read, is not UTF-8 or no JSON.
std::optional<Json> _lies_json(const std::filesystem::path& pfad);
// What the recording is recognised by: size, change time, frames, channels, rate.
Json _kennzeichen(const std::filesystem::path& datei, const TonKopf& kopf);

class Erkennung {
 public:
  // Reads the header and what an earlier object left; never scans or
  // writes. Raises FalscheRate, KeineTondatei or the system's error.
  Erkennung(std::filesystem::path datei, const std::filesystem::path& arbeitsordner, ErkennungOptionen o);
  // Stops the run and waits up to 10 s for its thread; one that is still in
  // the engine then finishes on its own, reporting nothing more.
  ~Erkennung();
  Erkennung(const Erkennung&) = delete;
  Erkennung& operator=(const Erkennung&) = delete;

  // Makes and stores the plan if there is none (reads the whole recording
  // once; never on the interface thread). Raises Abgebrochen and the level
  // pass's and the disk's errors, leaving everything as it was.
  Json vorbereiten(const Fortschritt& fortschritt = {}, const Abbruch& abbruch = {});

  void start();
  void weiter();
  void pause();
  void abbrechen();
  int noch_einmal();
  // Until the run stands still; false when `timeout` passed first.
  bool warte(std::optional<double> timeout = std::nullopt);
  bool soll_halten() const;

  Json stand() const;
  double fortschritt() const;
  std::optional<double> rest_s() const;
  Json letzter_satz() const;
  Json fehler_stellen() const;
  std::filesystem::path ergebnis_datei() const;
  Json ergebnis() const;
  std::string zustand() const;
  const std::filesystem::path& ordner() const;
  const Tempo& tempo() const;

  struct Kern;

 private:
  std::shared_ptr<Kern> k_;
};

}  // namespace quorvel::sitzung_erkennung
