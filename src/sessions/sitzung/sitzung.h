#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dictation/audio/aufnahme_grenze.h"
#include "sessions/sitzung/bild_spur.h"
#include "sessions/sitzung/quellen.h"

namespace quorvel::platform {
class Clock;
}
namespace quorvel::roh_lager {
class RohLager;
}

// One recording session: its work folder, one track per source with its raw
// store, the sources, the recognition file written alongside, the backup
// thread and the header sitzung.json. One object per session, never reused.
// Every operation may be called from any thread; the display reads
// (zustand, dauer_s, pegel, marken, angaben) never wait for the session.
namespace quorvel::sitzung {

class ErkennungMitlauf;
class OrdnerSperre;
class Schreiber;
class Spur;

inline constexpr int MARKEN_MAX = 500;
inline constexpr double MARKEN_ABSTAND_S = 1.0;
// How long stop waits for the backup thread's last pass.
inline constexpr double SCHREIBER_FRIST_S = 10.0;
// How long ending the video waits for its runner.
inline constexpr double BILD_FRIST_S = 45.0;

enum class Zustand { bereit, laeuft, pause, aufgenommen, fehler };
const char* text(Zustand z);

// An event of the session's background threads: its name and named data.
using Ereignis = std::function<void(const std::string& name, const std::map<std::string, std::string>& daten)>;
// Asks the machine to stay awake (true) or releases that (false), for the
// calling thread; false when refused. Never raises.
using Wach = std::function<bool(bool an)>;

struct SitzungOptionen {
  std::string quelle = "beides";  // "mikro", "pc" or "beides"
  std::optional<int> mikro_device;
  std::string mikro_name;
  std::optional<std::filesystem::path> ziel_ordner;
  QuellenFabrik mikro_fabrik;    // empty: the real microphone
  QuellenFabrik desktop_fabrik;  // empty: what the PC plays
  std::function<std::int64_t()> jetzt;  // 100 ns ticks; empty: the device clock
  Ereignis auf_ereignis;
  double grenze_s = audio::AUFNAHME_MAX_MINUTEN * 60.0;
  nlohmann::ordered_json bildschirm = nullptr;  // a screen's name or number; null or "" for none
  BildFabrik bild_fabrik;                       // empty: the screen recorder
  // The child process a recording moves into; empty: the installed one, or
  // none (the recording stays in this process).
  std::function<std::shared_ptr<BildAufnahmeLauf>(std::shared_ptr<BildAufnahmeLauf>)> bild_isoliere;
  std::string qualitaet;                        // "beste" or "kompakt"
  std::shared_ptr<platform::Clock> uhr;         // monotonic time and the backup waits; empty: the machine's
  Wach wach;                                    // empty: the platform's keep-awake
};

class Sitzung {
 public:
  // Creates nothing; raises std::invalid_argument "unbekannte Quelle 'x'".
  Sitzung(std::filesystem::path ordner, std::string owner_key, SitzungOptionen optionen = {});
  // A session still recording is left as a crash would leave it: the
  // header says it runs, so the rescue finds it.
  ~Sitzung();
  Sitzung(const Sitzung&) = delete;
  Sitzung& operator=(const Sitzung&) = delete;

  void start();
  void pause();
  void weiter();
  nlohmann::ordered_json stop();
  std::optional<double> markiere();

  Zustand zustand() const { return zustand_.load(); }
  double dauer_s() const;
  std::vector<std::pair<std::string, double>> pegel();
  std::vector<double> marken() const;
  nlohmann::ordered_json angaben() const;
  // The error that ended the session; null while there is none.
  std::exception_ptr fehler() const;
  std::string fehler_text() const;
  // The video's current disturbance; empty while it runs normally.
  std::string bild_stoerung() const;

  const std::filesystem::path& ordner() const { return ordner_; }
  const std::string& kennung() const { return kennung_; }
  const std::string& quelle() const { return quelle_; }

 private:
  void abschliessen(Zustand ende);
  void meta_schreiben();
  void meta_auffrischen();
  void lager_schliessen() noexcept;
  void abbruch(const std::exception& grund);
  void grenze();
  void quellen_wachen();
  void melde(const std::string& name, const std::map<std::string, std::string>& daten = {}) noexcept;
  // Under lock_: copies what the display may read, with the new state in
  // the same step.
  void anzeige_nachziehen(std::optional<Zustand> neu = std::nullopt);
  void setze_fehler(std::exception_ptr e);
  void bild_zustand(const std::string& name, const Daten& daten);
  BildLage bild_lage() const;
  void bild_beenden();
  double monoton_s() const;
  std::int64_t jetzt() const;

  const std::filesystem::path ordner_;
  const std::string kennung_;
  const std::string owner_;
  const std::string quelle_;
  SitzungOptionen o_;
  std::int64_t grenze_;
  std::string ziel_ordner_;
  std::string qualitaet_;
  std::shared_ptr<platform::Clock> uhr_;

  std::recursive_mutex lock_;  // the session lock
  std::unique_ptr<OrdnerSperre> sperre_;
  std::vector<std::unique_ptr<roh_lager::RohLager>> lager_;
  std::vector<std::unique_ptr<Spur>> spuren_;
  std::atomic<bool> spuren_da_{false};  // spuren_ is complete and stays so
  std::shared_ptr<ErkennungMitlauf> mitlauf_;
  std::unique_ptr<Quellen> quellen_;
  std::unique_ptr<Schreiber> schreiber_;
  std::atomic<bool> halt_{false};
  std::atomic<double> meta_zeit_{0.0};

  // What the display reads without the session lock.
  std::atomic<Zustand> zustand_{Zustand::bereit};
  std::atomic<std::int64_t> vorher_{0};
  std::atomic<std::int64_t> anfang_{0};
  mutable std::mutex anzeige_;  // never held while waiting for anything
  std::exception_ptr fehler_;
  std::string begonnen_;
  std::vector<std::string> spur_namen_;
  std::vector<std::int64_t> pausen_;
  std::vector<double> marken_;
  std::map<std::string, int> quellen_neu_;
  std::map<std::string, std::string> geraete_;
  std::int64_t erkennung_rahmen_ = 0;
  std::string bild_datei_, bild_fehler_, bild_hinweis_, bild_stoerung_;
  int bild_neustarts_ = 0;

  std::unique_ptr<BildSpur> bild_;  // first to go: its reports reach into the fields above
  bool bild_zu_ = false;
};

}  // namespace quorvel::sitzung
