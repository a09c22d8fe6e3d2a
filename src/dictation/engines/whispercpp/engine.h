#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/http_client.h"
#include "dictation/engines/recogniser.h"
#include "platform/child_process.h"

// The graphics-card engine: a whisper.cpp server child that loads the model
// once and answers over loopback HTTP under a request path only this object
// knows.
namespace quorvel::whispercpp {

inline constexpr double ZEIT_GRUND_S = 120.0;
inline constexpr double ZEIT_JE_AUDIO_S = 8.0;
inline constexpr double ZEIT_MAX_S = 1800.0;
inline constexpr int TURBO_AUS_NACH = 3;

// min(1800, 120 + 8 * max(0, seconds)): the limit of one request, for
// connecting and for waiting for the answer.
double zeitgrenze(double audio_s) noexcept;

struct Optionen {
  std::string exe;
  std::string model;
  std::string language = "de";
  std::optional<int> threads;  // absent or 0: the hardware tuning's count
  std::string host = "127.0.0.1";
  int port = 0;  // 0: the session port
  int beam_size = 5;
  bool audio_ctx_turbo = false;
  bool require_own_server = false;
  // Only the dictation engine records its server in the PID file; an engine
  // built for measurements passes false, so it never replaces that record.
  bool pid_datei = true;
};

// Waits of the engine, fixed in the product; tests shorten them.
struct Zeiten {
  double lebt_warten_s = 15.0;    // port of a child that still runs
  double bereit_takt_s = 0.4;     // readiness polling
  double lebt_takt_s = 0.25;      // polling while a running child is waited for
  double ende_warten_s = 5.0;     // after ending a child that never got ready
  std::function<double(double)> frist = zeitgrenze;
};

class WhisperCppEngine : public recogniser::MitSegmenten {
 public:
  explicit WhisperCppEngine(Optionen optionen, Zeiten zeiten = {});
  ~WhisperCppEngine() override;

  std::string kind() const override { return "WhisperCppEngine"; }
  bool loaded() const override { return ready_.load(); }
  void ensure_loaded() override;
  recogniser::Ergebnis transcribe_segmente(std::span<const float> audio,
                                           const recogniser::Aufruf& aufruf = {}) override;
  // Ends the child at once, also one whose start is still in progress (the
  // start then fails); waits at most `budget` for that start to let go.
  void stop() noexcept override { stop(std::chrono::seconds(5)); }
  void stop(std::chrono::milliseconds budget) noexcept;

  bool ready() const override { return ready_.load(); }
  std::string letzter_code() const override;
  void letzter_code_loeschen() override;
  std::optional<std::string> model_name() const override;
  std::optional<std::string> compute_type() const override { return std::string("vulkan"); }
  std::optional<int> cpu_threads() const override { return threads_; }
  void set_load_timeout(double sekunden) override { load_timeout_.store(sekunden); }

  std::string inference_url() const;
  int port() const { return port_.load(); }
  std::string exe() const;
  std::string model() const;
  // The provisioning wires fetched files into an engine that has not started
  // yet; a started or starting engine keeps its files (false). A new model
  // also renames the engine.
  bool set_exe(std::string exe);
  bool set_model(std::string model);
  const std::string& language() const { return language_; }
  bool require_own_server() const { return require_own_server_; }
  int threads() const { return threads_; }
  int beam_size() const { return beam_size_.load(); }
  void set_beam_size(int breite) override { beam_size_.store(breite); }
  bool audio_ctx_turbo() const { return audio_ctx_turbo_.load(); }
  int neustart_gen() const { return neustart_gen_.load(); }
  const std::string& request_path() const { return pfad_; }
  // The arguments after the program for the current port.
  std::vector<std::string> befehlszeile() const;
  // The child this object started last, if any.
  std::shared_ptr<platform::Child> kind_prozess() const override;

 private:
  using Felder = std::vector<std::pair<std::string, std::string>>;

  // Runs `aendern` under both locks unless a start began or is under way.
  bool vor_dem_start(const std::function<void()>& aendern);
  void starten_und_warten();
  void start_server();
  void close_log() noexcept;
  void stop_intern(bool abbrechen, std::chrono::milliseconds budget) noexcept;
  void aufraeumen_unter_lock() noexcept;
  [[noreturn]] void startfehler_werfen(platform::Child& kind);
  [[noreturn]] void zeit_abgelaufen();
  void start_pruefen_abbruch(std::uint64_t gen);
  bool port_open() const;
  // The server listens before its model is loaded and answers 503 until
  // then; only that answer counts as still loading.
  bool laedt_noch() const;
  bool listener_ist_unserer() const;
  void proc_setzen(std::shared_ptr<platform::Child> kind);

  http::Antwort anfragen(const std::string& wav, const Felder& data);
  std::optional<http::Antwort> lebend_erneut(const std::string& ziel, const std::string& wav,
                                                      const Felder& data, double frist);
  http::Antwort senden(const std::string& ziel, const std::string& wav, const Felder& data,
                                double frist) const;
  void neu_starten_entscheiden(double gewartet_s);
  void ausweichen_wenn_fremd();

  // Written only before a start, under lock_ and dateien_mutex_; the start
  // reads them under lock_, everyone else under dateien_mutex_.
  mutable std::mutex dateien_mutex_;
  std::string exe_, model_;
  const std::string language_;
  const bool require_own_server_;
  const int threads_;
  const std::string host_;
  std::atomic<int> port_;
  const std::string pfad_;
  // Set by the settings application while the engine runs; read per request.
  std::atomic<int> beam_size_;
  std::atomic<bool> audio_ctx_turbo_;
  std::atomic<int> turbo_notbremsen_{0};
  std::string model_name_;
  const bool pid_datei_;
  const Zeiten zeiten_;

  mutable std::mutex proc_mutex_;  // short: guards proc_ only
  std::shared_ptr<platform::Child> proc_;
  std::shared_ptr<platform::AppendFile> log_;  // under lock_
  std::int64_t log_ab_ = 0;                    // under lock_

  std::timed_mutex lock_;
  std::atomic<bool> ready_{false};
  std::atomic<int> neustart_gen_{0};
  std::recursive_mutex neustart_lock_;
  mutable std::mutex code_mutex_;
  std::string letzter_code_;
  std::atomic<double> load_timeout_{-1.0};

  // A stop raises it, so a start in progress gives up at its next look.
  std::atomic<std::uint64_t> abbruch_{0};
  std::mutex wecker_mutex_;
  std::condition_variable wecker_;
};

}  // namespace quorvel::whispercpp
