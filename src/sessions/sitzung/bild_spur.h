#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel::platform {
class Clock;
}

// The screen video of one session beside its audio: one thread carries out
// the video commands strictly in order, so opening a screen (seconds, a
// minute with a hanging driver) never holds up the audio or the caller. It
// never gives up while the session runs: a screen that does not open is
// tried again by a retry table, a recording that ends by itself continues
// in a new piece (bild-2.mp4 with bild-2.ab ...). Every failure ends as a
// reason text, never as a failure of the session.
namespace quorvel::sitzung {

inline constexpr double BILD_NOCHMAL_S[] = {2.0, 3.0, 5.0, 10.0, 15.0};

using Daten = std::map<std::string, std::string>;
using Meldung = std::function<void(const std::string& name, const Daten& daten)>;

// The child process for the picture could not be started; the same
// recording can still run in this process.
class KindStartFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One screen recording as the runner drives it.
class BildAufnahmeLauf {
 public:
  virtual ~BildAufnahmeLauf() = default;
  virtual void start() = 0;
  virtual void pause(std::optional<std::int64_t> jetzt_100ns) = 0;
  virtual void weiter(std::optional<std::int64_t> jetzt_100ns, std::optional<std::int64_t> bildzeit_100ns) = 0;
  // Its figures ("bilder", "zustand", "grund", "ersetzt", "bildschirm" ...).
  virtual nlohmann::ordered_json stop() = 0;
  virtual nlohmann::ordered_json zahlen() { return nlohmann::ordered_json::object(); }
  // Gives up a start in progress; false where the recording cannot.
  virtual bool abbrechen() { return false; }
};

// Makes a recording, not yet started, of `stueck` whose time 0 is `anfang`
// on the audio clock; it reports through `auf_ereignis` on its own thread.
using BildFabrik = std::function<std::shared_ptr<BildAufnahmeLauf>(
    const std::filesystem::path& stueck, const nlohmann::ordered_json& wahl, std::int64_t anfang, Meldung auf_ereignis)>;

// The session's position: paused, now on the audio clock, recorded time so far.
struct BildLage {
  bool pausiert = false;
  std::int64_t jetzt = 0;
  std::int64_t zeit = 0;
};

struct BildSpurOptionen {
  Meldung auf_ereignis;
  Meldung auf_zustand;
  std::function<BildLage()> lage;
  std::vector<double> nochmal_s;  // empty: BILD_NOCHMAL_S
  // The recording to use for the factory's one: itself, or a child-process
  // recording made from it.
  std::function<std::shared_ptr<BildAufnahmeLauf>(std::shared_ptr<BildAufnahmeLauf>)> isoliere;
  std::shared_ptr<platform::Clock> uhr;  // retry times; empty: the machine's
};

class BildSpur {
 public:
  BildSpur(BildFabrik fabrik, std::filesystem::path pfad, nlohmann::ordered_json wahl, BildSpurOptionen optionen = {});
  // A runner that did not end within stop's wait goes on alone and calls
  // nobody back any more.
  ~BildSpur();
  BildSpur(const BildSpur&) = delete;
  BildSpur& operator=(const BildSpur&) = delete;

  void start(std::int64_t anfang);
  void pause();
  void weiter(std::int64_t jetzt, std::int64_t bildzeit);
  // Ends the video within `frist_s`; whether a usable video exists.
  bool stop(double frist_s);

  std::string fehler() const;
  bool brauchbar() const;
  nlohmann::ordered_json zahlen() const;
  int fehlversuche() const;

  struct Kern;

 private:
  std::shared_ptr<Kern> k_;
};

// Piece `nr` of `pfad`: pfad itself for 1, else bild-N.mp4 beside it.
std::filesystem::path stueck_pfad(const std::filesystem::path& pfad, long nr);
// The existing non-empty pieces of `pfad` in their order.
std::vector<std::filesystem::path> stuecke(const std::filesystem::path& pfad);

}  // namespace quorvel::sitzung
