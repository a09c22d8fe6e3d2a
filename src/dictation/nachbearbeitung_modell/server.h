#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/clock.h"

// The llama.cpp server child of the model stage: checked files and memory
// before every start, a free port of this session's window, output into its
// own log, a PID file for the next start's clean-up, the kill-on-close job,
// and an unload after a time without use.
namespace quorvel::nachbearbeitung_modell {

// Neither the session port nor a fallback port is free.
class StartFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Free memory in GB, none when it cannot be measured: the machine's
// available memory and the memory guard's commit headroom, registered by
// their owners.
struct SpeicherQuellen {
  std::function<std::optional<double>()> phys_frei_gb;
  std::function<std::optional<double>()> commit_frei_gb;
};
void setze_speicher_quellen(SpeicherQuellen quellen);

struct ServerWerte {
  std::filesystem::path exe = {};     // empty: the data folder's server
  std::filesystem::path modell = {};  // empty: the "klein" model file
  int port = 0;                       // 0: the session port
  int faeden = 0;                     // 0: the engines' thread count at each start
  std::shared_ptr<platform::Clock> uhr = nullptr;  // null: the machine's clock
};

// The environment variable the server takes its API key from: a key on its
// command line would show in every process listing.
inline constexpr const char* SCHLUESSEL_VARIABLE = "LLAMA_API_KEY";

class Server {
 public:
  explicit Server(ServerWerte werte = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool laeuft() const;
  void pruefe_vorhanden() const;
  static void pruefe_speicher(double noetig_gb = 2.5);
  void starte();
  void stoppe() noexcept;
  // True when this call stopped the server after `minuten` without use.
  bool pruefe_leerlauf(double minuten);
  // Every use of the server moves its idle time on.
  void beruehre() { beruehrt_ = uhr_->seconds(); }

  const std::filesystem::path& exe() const { return exe_; }
  const std::filesystem::path& modell() const { return modell_; }
  int port() const { return port_.load(); }
  std::optional<int> pid() const;
  // The key the child started last takes requests with; every start draws a
  // new one, so no other program on the machine can use the server.
  std::string schluessel() const;
  std::vector<std::string> befehlszeile() const;
  // The child answers as ready once; a new child (after an unload or its
  // end) must again.
  bool war_bereit() const { return gesund_.load(); }
  void bereit_gemeldet() { gesund_ = true; }
  // The exit code of the child started last once it has ended by itself.
  std::optional<std::int64_t> kind_ende() const;
  // Whether the listener on the port is that child: a port picked free can
  // be taken by someone else before the child binds it.
  bool lauscht_selbst() const;

 private:
  bool port_belegt(int port) const;
  void starte_prozess();

  std::filesystem::path exe_;
  std::filesystem::path modell_;
  std::atomic<int> port_;
  int faeden_;
  std::shared_ptr<platform::Clock> uhr_;
  mutable std::mutex lock_;
  std::shared_ptr<platform::Child> proc_;
  std::shared_ptr<platform::AppendFile> log_;
  std::string schluessel_;
  std::atomic<bool> bereit_{false};
  std::atomic<bool> gesund_{false};
  std::atomic<double> beruehrt_;
};

// One line "[----] <zeile>" into the program log; never throws.
void _protokoll(const std::string& zeile) noexcept;

}  // namespace quorvel::nachbearbeitung_modell
