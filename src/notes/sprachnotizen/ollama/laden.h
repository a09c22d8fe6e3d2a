#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/os_fehler.h"
#include "platform/child_process.h"

#include <filesystem>
#include <memory>

// Fetching the title model through the user's local model server, with a
// progress line, time limits and a cancel from another thread.
namespace quorvel::sprachnotizen::ollama {

inline constexpr double LADE_FRIST_S = 3600.0;
inline constexpr double LESE_FRIST_S = 180.0;
inline constexpr double MELDE_TAKT_S = 0.5;
inline constexpr double MESS_FENSTER_S = 15.0;
inline constexpr double MESS_MIN_S = 4.0;

// A user's cancel, not a failure: the server continues the download later.
class Abgebrochen : public core::OsFehler {
 public:
  Abgebrochen()
      : core::OsFehler(std::make_error_code(std::errc::operation_canceled), "Das Laden wurde abgebrochen",
                       "abgebrochen") {}
};

// The cancel of one download: stoppen from any thread ends a blocked read.
class Abbruch {
 public:
  bool gesetzt() const { return marke_.load(); }
  void stoppen() noexcept { marke_.store(true); }
  const std::atomic<bool>* marke() const { return &marke_; }

 private:
  std::atomic<bool> marke_{false};
};

using Fortschritt = std::function<void(const std::string& text, std::optional<double> anteil)>;

struct LadeOptionen {
  Fortschritt fortschritt;
  double frist_s = LADE_FRIST_S;
  Abbruch* abbruch = nullptr;
  std::function<double()> uhr;  // monotonic seconds
};

// Reads the pull stream line by line into progress reports.
class PullLeser {
 public:
  PullLeser(const LadeOptionen& o, std::function<double()> uhr);
  // Bytes as they arrive; stops the transfer once "success" came.
  void stueck(std::string_view daten);
  // The last line without its line feed.
  void ende();
  // One line; true for "success". Raises for an error line, a cancel or
  // the overall limit.
  bool zeile(std::string_view roh);
  bool fertig() const { return fertig_; }

 private:
  void melden(const std::string& text, std::optional<double> anteil);
  void einrichten();
  void fortschreiten(long long gesamt, long long erledigt);

  const LadeOptionen& o_;
  std::function<double()> uhr_;
  double start_;
  std::string zeile_;
  std::map<std::string, std::pair<long long, long long>> teile_;
  std::deque<std::pair<double, long long>> proben_;
  std::optional<int> letzte_;
  std::string letzter_text_;
  double gemeldet_um_ = -1e9;
  bool eingerichtet_ = false;
  bool fertig_ = false;
};

// Returns when the server reported success; Abgebrochen, or core::OsFehler
// with a whole German sentence for the user.
void modell_laden(std::string_view adresse, std::string_view modell, const LadeOptionen& o = {});

inline constexpr double START_FRIST_S = 120.0;
inline constexpr double NACH_ENDE_S = 10.0;

// Starts "`exe` serve" windowless with null stdio and the program's
// environment, OLLAMA_HOST set to the address's port on 127.0.0.1. It is
// the user's program: in a process group of its own, never ended by us.
std::shared_ptr<platform::Child> starten(const std::filesystem::path& exe, std::string_view adresse);

struct WarteOptionen {
  double frist_s = START_FRIST_S;
  double takt_s = 0.5;
  std::function<void(long long)> sekunden;
  std::function<double()> uhr;          // monotonic seconds
  std::function<void(double)> schlafen;  // tests step the clock instead
};
// Returns once the server lists its models; core::OsFehler with a sentence
// for the user when the child ended early or the limit passed.
void warten_bis_bereit(std::string_view adresse, const std::shared_ptr<platform::Child>& kind,
                       const WarteOptionen& o = {});

std::string mb_text(long long n);
std::string restzeit_text(double s);
std::string fehlertext(std::string_view roh);

}  // namespace quorvel::sprachnotizen::ollama
