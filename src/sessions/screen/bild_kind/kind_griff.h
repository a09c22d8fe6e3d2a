#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/child_process.h"
#include "sessions/screen/bild_aufnahme/kern.h"

// The parent's handle of one recorder child: starts it, accepts its link
// from a peer of this user only, makes sure of its identifier before
// anything is sent, reads its reports on a thread of its own and ends its
// whole process tree.
namespace quorvel::bild_kind {

inline constexpr double START_FRIST_S = 60.0;

// The child did not start or did not register; an operating-system error,
// so handlers of those take it too.
class KindStartFehler : public std::system_error {
 public:
  explicit KindStartFehler(const std::string& text) : std::system_error(std::error_code(), text), text_(text) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// The own executable and the branch switch.
std::vector<std::string> kind_befehl();

// The handle's waits, so tests run in seconds.
struct KindFristen {
  double start_s = START_FRIST_S;
  double grund_tod_s = 3.0;
  double beende_weich_s = 2.0;
  double beende_hart_s = 5.0;
};

// A child's environment: names and values.
using Umgebung = std::vector<std::pair<std::string, std::string>>;

// Ein laufendes Kind, von Quorvel aus gesehen.
class Kind {
 public:

  // Returns once the child has connected and named itself (or named itself
  // wrongly: then nothing is ever sent and warte_offen says so). `halt`
  // (may be null) cuts the wait for the connection short. Raises
  // KindStartFehler.
  // `env` is the child's whole environment; none passes on ours.
  Kind(std::vector<std::string> argv, std::optional<std::filesystem::path> log_pfad,
       const bild_aufnahme::Signal* halt = nullptr, KindFristen fristen = {},
       std::optional<Umgebung> env = std::nullopt);
  ~Kind();
  Kind(const Kind&) = delete;
  Kind& operator=(const Kind&) = delete;

  // One line; false without an identified link or when writing fails.
  bool sende(const nlohmann::ordered_json& daten);
  // Empty when the recording is open, else the reason.
  std::string warte_offen(double frist, const bild_aufnahme::Signal* halt = nullptr);
  bool lebt();
  std::string grund_tod();
  std::vector<std::pair<std::string, nlohmann::json>> ereignisse_holen();
  // Repeatable; `hart` kills at once, else the child gets a moment to end.
  void beende(bool hart = false);

  std::shared_ptr<const nlohmann::json> zahlen() const { return zahlen_.load(); }
  // Set before `regulaer`, so a reader that sees that finds these.
  std::shared_ptr<const nlohmann::json> ende_zahlen() const { return ende_zahlen_.load(); }
  bool regulaer() const { return regulaer_.load(std::memory_order_acquire); }
  bool tot() const { return tot_.load(); }
  double aenderung() const { return aenderung_.load(); }
  void setze_aenderung(double t) { aenderung_.store(t); }
  std::string fehler_grund() const;
  const std::string kennung;
  int pid() const { return proc_ ? proc_->pid() : 0; }

 private:
  void lies();
  void melde_offen();

  KindFristen fristen_;
  std::atomic<std::shared_ptr<const nlohmann::json>> zahlen_;
  std::atomic<std::shared_ptr<const nlohmann::json>> ende_zahlen_;
  std::atomic<bool> regulaer_{false};
  std::atomic<bool> tot_{false};
  std::atomic<long long> fortschritt_{-1};
  std::atomic<double> aenderung_;
  mutable std::mutex lock_;
  std::string fehler_grund_;
  std::vector<std::pair<std::string, nlohmann::json>> ereignisse_;
  bild_aufnahme::Signal offen_;
  bild_aufnahme::Signal benannt_;
  std::atomic<bool> echt_{false};
  std::mutex sende_lock_;
  int sock_ = -1;
  std::shared_ptr<platform::Child> proc_;
  std::thread leser_;
  bool beendet_ = false;
};

}  // namespace quorvel::bild_kind
