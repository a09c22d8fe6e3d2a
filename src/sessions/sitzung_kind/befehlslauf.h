#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "sessions/sitzung_kind/protokoll.h"
#include "sessions/sitzung_kind/verbindung.h"

// The child's side of the command traffic: the check of a takeover hello and
// the reading of one connection's commands, carried out one after another
// and answered to whichever connection is current.
namespace quorvel::sitzung_kind {

// The first line of an accepted takeover connection, read within `frist_s`
// and at most ERSTE_ZEILE_MAX long, is a "hallo" with exactly `kennung`.
// Anything else (silence, a wrong word or identifier, a read error) is false;
// the caller then closes the connection unanswered.
bool pruefe_uebernahme(int fd, const std::string& kennung, double frist_s) noexcept;

class Befehlslauf {
 public:
  explicit Befehlslauf(Anschlussstelle& stelle, Befehle& befehle) : stelle_(stelle), befehle_(befehle) {}

  // Reads `v` until it ends, a read fails or a line is no object; then drops
  // it from the current place. Runs on the connection's reader thread.
  void lies(const std::shared_ptr<Verbindung>& v) noexcept;
  // Waits until no command runs any more, at most `frist`; true when none does.
  bool warte_ruhe(std::chrono::milliseconds frist);

 private:
  void befehl(const nlohmann::ordered_json& zeile);

  Anschlussstelle& stelle_;
  Befehle& befehle_;
  std::mutex mutex_;
  std::condition_variable ruhe_;
  int offen_ = 0;
};

}  // namespace quorvel::sitzung_kind
