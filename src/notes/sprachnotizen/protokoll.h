#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The voice notes' own diary in their work folder: one time-stamped line per
// event, equal lines at most once a minute, and the stop checks of the
// listening run. Writing never fails a note: file errors are swallowed.
namespace quorvel::sprachnotizen::protokoll {

inline constexpr std::uintmax_t GRENZE = 1'000'000;
inline constexpr std::uintmax_t STOPP_GRENZE = 300'000;
inline constexpr double SPERRZEIT_S = 60.0;

// Holds equal lines back: each text at most once per SPERRZEIT_S.
class Ruhe {
 public:
  // None: hold back; else how many repetitions were held back before.
  std::optional<long long> pruefen(const std::string& text, double jetzt);
  std::size_t groesse() const { return zuletzt_.size(); }

 private:
  std::map<std::string, std::pair<double, long long>> zuletzt_;
};

class Protokoll {
 public:
  // Without a folder every operation does nothing; the folder is made with
  // the first line.
  explicit Protokoll(std::optional<std::filesystem::path> daten, std::function<double()> uhr = {});

  void schreiben(std::string_view text);
  // One stop check that sounds like a stop. The heard words stay out of the
  // file (nothing dictated is logged); their length tells the window apart.
  void stoppfenster(std::string_view text, bool treffer, bool nach_pause);
  void aufnahme_ende(std::string_view grund);

  const std::optional<std::filesystem::path>& pfad() const { return pfad_; }

 private:
  void stoppzeile(const std::string& inhalt, bool treffer, bool nach_pause, std::string_view marke);

  std::optional<std::filesystem::path> pfad_;
  Ruhe ruhe_;
  std::mutex lock_;
  std::function<double()> uhr_;
};

}  // namespace quorvel::sprachnotizen::protokoll
