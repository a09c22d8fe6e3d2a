#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/clock.h"

// The display floor of the overview's figures: per account, figure and key
// (the day or week a figure belongs to) the highest value already shown, so
// a figure never sinks in front of the user while a word report is still on
// its way or the server delivered an older state. A new key starts from its
// own value; a new epoch (an operator correction of the totals) resets it.
namespace quorvel::zahlen_boden {

inline constexpr std::string_view DATEI = "zahlen_boden.json";
// The least time between two ordinary writes; the quit writes what is left.
inline constexpr double SCHREIB_ABSTAND_S = 5.0;

class Boden {
 public:
  // Without a path the file lies in the app data folder, resolved on first use.
  explicit Boden(std::optional<std::filesystem::path> pfad = std::nullopt,
                 std::shared_ptr<platform::Clock> uhr = platform::system_clock());
  ~Boden();
  Boden(const Boden&) = delete;
  Boden& operator=(const Boden&) = delete;

  std::filesystem::path pfad();
  // The value to show for `wert` (below 0 counts as 0): never less than shown
  // before under the same account, name, key and epoch. An empty account has
  // no floor. A due write runs on the floor's own worker, never here. Never
  // raises.
  long long anwenden(const std::string& konto, const std::string& name, long long wert,
                     const std::string& schluessel = "", long long epoche = 0) noexcept;
  // The remembered value of a figure, 0 when there is none.
  long long stand(const std::string& konto, const std::string& name) noexcept;
  // Writes a change held back by the spacing now, on the calling thread.
  // Never raises; a failed write keeps the change for the next try.
  void flush() noexcept;
  // Waits until the worker has no due write left (tests).
  void warten();

 private:
  void laden();
  std::filesystem::path pfad_locked();
  void schreiben(bool erzwungen);
  void arbeiter();

  std::mutex lock_;
  std::mutex schreib_lock_;  // one write at a time, outside lock_
  std::optional<std::filesystem::path> pfad_;
  std::shared_ptr<platform::Clock> uhr_;
  // Account -> figure name -> {"k", "w", "e"}, in the order first created.
  nlohmann::ordered_json d_ = nlohmann::ordered_json::object();
  bool geladen_ = false;
  bool schmutzig_ = false;
  double zuletzt_ = 0.0;
  bool faellig_ = false;
  bool schreibt_ = false;
  bool ende_ = false;
  std::condition_variable cv_;
  std::thread arbeiter_;
};

// The program's one floor, made on first use.
Boden& BODEN();
// Drops the program's floor, so the next BODEN() starts afresh (tests).
void BODEN_zuruecksetzen();

// The streak to show: the local one, or the server's when it was reported
// for `heute`, whichever is larger. `state` may be null.
long long serie_anzeige(const nlohmann::ordered_json& lokal, const nlohmann::ordered_json& state,
                        const std::string& heute) noexcept;
// Words the server misses: local - server - corrected - still open; each
// read as a non-negative whole number, 0 when unreadable. May be negative.
long long rueckstand_fehlend(const nlohmann::ordered_json& lokal, const nlohmann::ordered_json& server,
                             const nlohmann::ordered_json& korrigiert = 0,
                             const nlohmann::ordered_json& offen = 0) noexcept;

// The keys of the figures at `ts`: "serie" the local day, "heute" the
// ranking's day (the user's local day), "woche" the ISO date of this week's
// Monday in UTC, "gesamt" none.
std::string schluessel_fuer(std::string_view name, double ts);

}  // namespace quorvel::zahlen_boden
