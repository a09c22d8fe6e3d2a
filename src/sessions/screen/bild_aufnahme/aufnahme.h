#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sessions/screen/bild_aufnahme/kern.h"
#include "sessions/screen/bild_aufnahme/probe.h"
#include "sessions/screen/bild_aufnahme/uhr.h"
#include "sessions/screen/bild_aufnahme/wahl.h"
#include "sessions/screen/bild_aufnahme/zeiger_malen.h"

// The screen recorder: one screen into one MP4, every frame stamped with
// the session's picture time, so picture and sound line up without later
// adjustment. All work runs on its own capture thread; after a successful
// start no operation raises: failures end the recording and show in the
// state, the counters and the event "ende".
namespace quorvel::bild_aufnahme {

inline constexpr std::int64_t STILL_100NS = 10'000'000;

// Every wait of the recorder, so tests run in seconds.
struct Fristen {
  double start_s = 15.0;
  double stop_s = 30.0;
  int erstes_bild_ms = 2000;
  std::int64_t weg_frist_100ns = 6'000'000'000;
  double neu_takt_s = 0.5;
  double pause_takt_s = 0.05;
};

// Event name and its data ({"grund": ...} or {}); called on the capture
// thread, never under the recorder's lock.
using Ereignis = std::function<void(const std::string& name, const nlohmann::json& daten)>;

struct Einstellungen {
  Wahl bildschirm;
  int bildrate = BILDRATE_STANDARD;
  std::optional<std::int64_t> anfang_100ns;
  std::int64_t bitrate = 0;
  int hoechst_hoehe = 0;
  bool mit_zeiger = true;
  bool hardware = true;
  Ereignis auf_ereignis;
  std::shared_ptr<Kern> daza;  // null: the desktop's own core (desktop_kern)
  bool fragmentiert = true;
  std::optional<Lage> lage;    // taken only with exactly 4 numbers
  bool sparsam = false;
  // Load mode: a frame at every slot that has a picture, still screen or
  // not, so the encoder works as hard as for a screen that always changes.
  bool last = false;
  Fristen fristen;
};

// The capture core of this desktop, which every recorder without a replica
// uses: Desktop Duplication where the system has it (the simulated
// Windows), else the X11 desktop's own.
std::shared_ptr<Kern> desktop_kern();
// The core over Desktop Duplication, and whether the system has it.
std::shared_ptr<Kern> duplikations_kern();
bool duplikation_vorhanden();

class BildAufnahme {
 public:
  BildAufnahme(std::filesystem::path pfad, Einstellungen einstellungen);
  ~BildAufnahme();
  BildAufnahme(const BildAufnahme&) = delete;
  BildAufnahme& operator=(const BildAufnahme&) = delete;

  // What rebuilds this recording in another process (without the callback,
  // which stays here); null when a replica core was given.
  std::optional<nlohmann::ordered_json> parameter() const;
  // Raises the opening's very error, or "Bildaufnahme laeuft schon oder ist
  // beendet", or after `start_s` "Bildaufnahme hat sich nicht geoeffnet".
  void start();
  void pause(std::optional<std::int64_t> jetzt_100ns = std::nullopt);
  void weiter(std::optional<std::int64_t> jetzt_100ns = std::nullopt,
              std::optional<std::int64_t> bildzeit_100ns = std::nullopt);
  // Does not wait when called on the capture thread (from auf_ereignis).
  nlohmann::ordered_json stop();
  // The 22 counters, at any time.
  nlohmann::ordered_json zahlen() const;
  // The owner's callback, for a rebuild in a child.
  const Ereignis& ereignis() const;

  const std::filesystem::path pfad;
  const int bildrate;

 private:
  struct Zustand;
  std::shared_ptr<Zustand> z_;
  std::jthread faden_;
};

}  // namespace quorvel::bild_aufnahme
