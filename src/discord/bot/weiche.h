#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "core/cancel_event.h"

// The AI switch: the loopback HTTP front through which the bot reaches the
// language-model server. It holds that server awake, wakes it for a question
// when it sleeps or has died, and in game mode lets it sleep after a spell
// without questions. It starts no process itself: its owner hands it the
// three operations. Answers stream through block by block.
namespace quorvel::platform::net {
class HttpServer;
}

namespace quorvel::discord_bot::weiche {

inline constexpr const char* HOST = "127.0.0.1";
inline constexpr double LEERLAUF_S = 300.0;
inline constexpr std::size_t MAX_KOERPER = 524288;
inline constexpr double ANTWORT_ZEIT = 600.0;

// Port and API key of a ready language-model server (empty key: none).
using Ziel = std::pair<int, std::string>;

struct Optionen {
  bool spiel = false;
  double leerlauf_s = LEERLAUF_S;
  // Monotonic seconds; empty: the machine's.
  std::function<double()> uhr;
  std::function<void(const std::string&)> protokoll;
  // How often the watcher looks; its first look comes after one interval.
  double waechter_takt_s = 5.0;
};

class KiWeiche {
 public:
  // std::invalid_argument "Token zu kurz" below 16 characters; a failed bind
  // raises std::system_error.
  KiWeiche(std::string token, std::function<Ziel()> hochfahren, std::function<void()> herunterfahren,
           std::function<bool()> laeuft, Optionen optionen);
  ~KiWeiche();
  KiWeiche(const KiWeiche&) = delete;
  KiWeiche& operator=(const KiWeiche&) = delete;

  int port() const { return port_; }
  std::string url() const;
  std::set<std::string> erlaubte_hosts() const;
  const std::string& token() const { return token_; }

  // A server the owner started and found ready, before starten().
  void ziel_setzen(Ziel ziel);
  bool geladen();
  // Questions in flight (for the owner's view and tests).
  int aktiv();
  // Wakes the server now, so a failure shows at once.
  void vorwaermen();
  // The game-mode idle rule; true when this call put the server to sleep.
  bool schlafen_pruefen();
  void starten();
  // Stops the watcher and the front, ends open forwards; again: nothing.
  void stoppen() noexcept;

 private:
  class Handler;
  friend class Handler;
  void anfang();
  void ende();
  void lebt();
  Ziel bereit_machen();
  double jetzt() const;

  std::string token_;
  std::function<Ziel()> hoch_;
  std::function<void()> runter_;
  std::function<bool()> laeuft_;
  Optionen optionen_;
  // The wake lock before the state lock, never the other way round.
  std::mutex sperre_;
  std::mutex zustand_;
  std::optional<Ziel> ziel_;
  int aktiv_ = 0;
  double zuletzt_ = 0;
  core::CancelEvent halt_;
  std::unique_ptr<platform::net::HttpServer> server_;
  int port_ = 0;
  std::jthread waechter_;
  std::once_flag gestoppt_;
};

}  // namespace quorvel::discord_bot::weiche
