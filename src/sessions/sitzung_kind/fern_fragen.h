#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

// The application's requests to the recording child: numbered commands,
// each waiting for the answer under its own number, several at a time.
namespace quorvel::sitzung_kind {

inline constexpr double BEFEHL_FRIST_S = 20.0;
inline constexpr double STOP_FRIST_S = 180.0;

class FernFragen {
 public:
  // Writes one line; raises std::system_error when the write fails.
  using Schreiber = std::function<void(const std::string& zeile)>;

  // A new connection: numbering starts at 1 again.
  void verbunden(Schreiber schreiber);
  // The connection ended: every waiter gives up.
  void getrennt();
  bool hat_verbindung() const;

  // Sends `cmd` and returns the answer's "wert". Raises std::system_error
  // "keine Verbindung zum Aufnahmeprozess", "Aufnahmeprozess nicht
  // erreichbar: ..." or "Aufnahmeprozess antwortet nicht (cmd)", and
  // std::runtime_error with the answer's "fehler".
  nlohmann::ordered_json frage(const std::string& cmd, double frist_s = BEFEHL_FRIST_S);

  // An "antwort" line from the reader. Answers nobody waits for any more are
  // dropped rather than kept for ever.
  void nimm_antwort(const nlohmann::ordered_json& antwort);

 private:
  mutable std::mutex mutex_;
  std::condition_variable antwort_da_;
  std::mutex sende_mutex_;
  Schreiber schreiber_;
  std::uint64_t verbindung_ = 0;  // counts connections, so a waiter sees its own end
  std::int64_t nr_ = 0;
  std::map<std::int64_t, bool> warten_;  // numbers waited for
  std::map<std::int64_t, nlohmann::ordered_json> antworten_;
};

}  // namespace quorvel::sitzung_kind
