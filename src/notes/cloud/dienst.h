#pragma once

#include "notes/cloud/abgleich.h"
#include "notes/cloud/aufnahmen.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

// The notes-cloud sync as a service: its own thread "notizen-cloud" paces
// the passes, binds the account once, maps every answer and failure to one
// state the dashboard shows, and reports changes of the notes folder. The
// caller's thread never waits for the network, except in a bounded stop.
namespace quorvel::sprachnotizen::notizen_cloud {

inline constexpr double TAKT_S = 90.0;
inline constexpr double MIN_ABSTAND_S = 5.0;
inline constexpr int STAND_ALLE = 5;
inline constexpr double PAUSE_S = 900.0;
inline constexpr double KONTO_SPERRE_S = 21600.0;

struct Haken {
  std::function<std::optional<std::pair<std::string, std::string>>()> zugang;  // (pc_id, lese)
  std::function<std::filesystem::path()> ordner;
  std::filesystem::path daten;
  std::function<std::string()> token;  // "" when nobody is signed in; empty: standard_token
  // Local transcription of a waiting recording, told of a stop of the sync;
  // none: recordings stay on the server.
  std::function<std::string(const std::filesystem::path&, std::stop_token)> abschreiben;
  std::function<bool()> drei_hoechste;  // three counts as the most important
  std::function<void()> bei_aenderung;
  std::function<void(const std::string&)> bei_zustand;
  std::string url;  // empty: the relay's base address
  handy::relay::AnfrageFn anfrage;
  double takt_s = TAKT_S;
  std::function<double()> uhr;  // seconds; the monotonic clock when empty
};

class CloudAbgleich {
 public:
  explicit CloudAbgleich(Haken haken);
  // Halts and joins the loop.
  ~CloudAbgleich();
  CloudAbgleich(const CloudAbgleich&) = delete;
  CloudAbgleich& operator=(const CloudAbgleich&) = delete;

  // Starts the loop; false while an earlier loop still runs (never two).
  bool start();
  // Halts the loop and waits at most `warte` seconds for it.
  void stop(double warte = 5.0);
  // A pass soon, with a fresh status.
  void anstossen();
  void konto_neu_binden();
  // One pass on the calling thread; the state it ends with.
  std::string einmal();

  std::string zustand() const;

 private:
  std::string durchgang();
  bool konto(CloudApi& api, nlohmann::ordered_json& stand);
  void zustand_melden(const std::string& z);
  void schleife();
  double jetzt() const;
  void anhalten();
  std::stop_token halt_token();

  struct Ereignis {
    std::mutex m;
    std::condition_variable cv;
    bool gesetzt = false;
    void setzen();
    void loeschen();
    bool ist_gesetzt();
    // True when set within `sekunden`.
    bool warten(double sekunden);
  };

  Haken h_;
  Abgleich abgleich_;
  std::mutex lauf_;
  Ereignis wecker_;
  Ereignis halt_;
  // The same halt as a token for the transcriber; a fresh one at each start.
  std::mutex halt_m_;
  std::stop_source halt_quelle_;
  std::mutex zustand_m_;
  std::string zustand_ = "nicht_gekoppelt";
  // Read by the callers' threads as well.
  std::atomic<bool> konto_faellig_{true};
  std::atomic<double> konto_ab_{0.0};
  std::atomic<double> pause_bis_{0.0};
  std::mutex stand_m_;
  std::shared_ptr<nlohmann::ordered_json> stand_;
  long long takte_ = 0;
  bool geaendert_ = false;
  double letzter_lauf_ = 0.0;
  std::optional<std::string> konto_zustand_;
  std::mutex faden_m_;
  std::jthread faden_;
  std::shared_ptr<std::atomic<bool>> laeuft_;
};

}  // namespace quorvel::sprachnotizen::notizen_cloud
