#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

  std::filesystem::path pfad();
  // The value to show for `wert` (below 0 counts as 0): never less than shown
  // before under the same account, name, key and epoch. An empty account has
  // no floor. Never raises.
  long long anwenden(const std::string& konto, const std::string& name, long long wert,
                     const std::string& schluessel = "", long long epoche = 0) noexcept;
  // Writes a change held back by the spacing now. Never raises; a failed
  // write keeps the change for the next try.
  void flush() noexcept;

 private:
  void laden();
  void schreiben(bool erzwungen);

  std::recursive_mutex lock_;
  std::optional<std::filesystem::path> pfad_;
  std::shared_ptr<platform::Clock> uhr_;
  // Account -> figure name -> {"k", "w", "e"}, in the order first created.
  nlohmann::ordered_json d_ = nlohmann::ordered_json::object();
  bool geladen_ = false;
  bool schmutzig_ = false;
  double zuletzt_ = 0.0;
};

// The program's one floor.
Boden& BODEN();

}  // namespace quorvel::zahlen_boden
