#pragma once

#include "notes/sprachnotizen/erkennung/erkennung.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::platform {
class Child;
}

namespace quorvel::sprachnotizen::erkennung {

// Half the logical processors, 1 to 8; `anzahl` 0 counts as 4.
int threads_fuer(unsigned anzahl);

struct ServerOptionen {
  std::string name = "lokal";
  std::optional<std::filesystem::path> protokoll;
  std::string sprache = "de";
  int threads = 0;  // 0: half the processors
  double start_frist_s = START_FRIST_S;
  std::optional<std::filesystem::path> arbeitsordner;
};

// One own whisper.cpp server child per role, started on first use on a free
// loopback port below a secret path prefix. It writes no PID file and ends
// only the child it started. Safe for many threads: queries and stoppen()
// never wait for a start.
class WhisperServer final : public Transkribierer {
 public:
  WhisperServer(std::filesystem::path exe, std::filesystem::path modell, ServerOptionen optionen = {});
  ~WhisperServer() override;
  WhisperServer(const WhisperServer&) = delete;
  WhisperServer& operator=(const WhisperServer&) = delete;

  const std::string& name() const { return name_; }
  const std::string& sprache() const { return sprache_; }
  int threads() const { return threads_; }

  std::vector<std::string> argumente(int port, const std::string& praefix) const;
  std::optional<std::string> dateien_fehlen() const;
  bool startet() const { return startet_.load(); }
  bool laeuft() const;
  std::optional<int> pid() const;
  // Seconds the start took; 0.0 when it was already running.
  double starten();
  void stoppen();

  Erkennung transkribieren(std::span<const float> audio, const std::string& sprache) override;
  // Starts the server and runs one second of silence through it, so the
  // slow first recognition after loading is not the user's.
  void aufwaermen();

  // Monotonic seconds of the last use.
  double genutzt() const { return genutzt_.load(); }

 private:
  struct Gestartet {
    std::shared_ptr<platform::Child> kind;
    std::string basis;
    double dauer_s;
  };
  std::pair<std::string, double> bereit();
  Gestartet starte_prozess(std::uint64_t marke);
  std::string protokoll_schluss(std::int64_t ab) const;
  std::optional<std::string> laufende_basis() const;
  bool gestoppt_seit(std::uint64_t marke) const;
  static void beenden(const std::shared_ptr<platform::Child>& kind);

  std::filesystem::path exe_;
  std::filesystem::path arbeitsordner_;
  std::filesystem::path modell_;
  std::string name_;
  std::optional<std::filesystem::path> protokoll_;
  std::string sprache_;
  int threads_;
  double start_frist_s_;

  mutable std::mutex zustand_lock_;
  std::mutex start_lock_;
  std::shared_ptr<platform::Child> proc_;
  std::optional<std::string> basis_;
  std::uint64_t stopp_zaehler_ = 0;
  std::atomic<bool> startet_{false};
  std::atomic<double> genutzt_;
};

}  // namespace quorvel::sprachnotizen::erkennung
