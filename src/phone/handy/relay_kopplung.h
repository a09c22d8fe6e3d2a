#pragma once

#include <nlohmann/json_fwd.hpp>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "phone/handy/geraete.h"
#include "phone/handy/relay.h"
#include "phone/handy/schluessel.h"
#include "phone/handy/token.h"

// Pairing through the relay while a pairing code is open: each new token is
// registered there by its hash, and a thread of its own polls for the
// phones' requests, pairs each phone whose token is open, releases its drop
// key at the relay and leaves the answer with the pairing proof. K, the
// drop key and the token never leave the PC. Qt-free.
namespace quorvel::handy::relay {

struct KopplungOptionen {
  // Told about each phone paired here, on the polling thread, with no lock
  // of the pairing held.
  std::function<void(const geraete::Geraet&)> bei_gekoppelt{};
  AnfrageFn anfrage = standard_anfrage();
  double intervall = 2.0;
  // Unix seconds with fraction; the wall clock unless a test passes one.
  std::function<double()> uhr{};
};

class RelayKopplung {
 public:
  using Optionen = KopplungOptionen;

  // Only `lese` of `geheim` is read; std::invalid_argument without it.
  // Sends nothing and starts nothing.
  RelayKopplung(std::string url, schluessel::PcSchluessel pc, std::string pc_name, token::TokenVerwaltung& tokens,
                geraete::Geraeteliste& geraete, const nlohmann::ordered_json& geheim, Optionen optionen = {});
  // Stops the thread and joins it; a request it is in is cut off.
  ~RelayKopplung();
  RelayKopplung(const RelayKopplung&) = delete;
  RelayKopplung& operator=(const RelayKopplung&) = delete;

  // Creates (or recognises) the box, registers the token's hash and makes
  // sure the polling thread runs. Raises what the relay requests raise; the
  // token is then not registered here.
  void token_anmelden(const std::string& token, double bis);
  // Asks the thread to end and waits at most `warte` seconds for it; on the
  // polling thread itself it only asks.
  void stop(double warte = 5.0);
  std::size_t offene_tokens();
  // One polling pass on the caller's thread: the phones newly paired.
  int einmal();
  // Asks the relay to block the drop key derived from `k`; an unreachable
  // or refusing relay only logs.
  void sperre(std::string_view k);

 private:
  int einmal(const std::function<bool()>& abbrechen);
  bool bearbeite(const nlohmann::ordered_json& a, const std::function<bool()>& abbrechen);
  void aufraeumen();
  void starte_faden();
  void lauf(std::stop_token stop);
  double jetzt() const;

  Basis b_;
  const schluessel::PcSchluessel pc_;
  const std::string pc_name_;
  token::TokenVerwaltung& tokens_;
  geraete::Geraeteliste& geraete_;
  const Optionen o_;

  std::mutex lock_;
  std::condition_variable_any pause_;
  std::condition_variable_any ende_;
  // Token hash -> (token, expiry).
  std::map<std::string, std::pair<std::string, double>> offen_;
  // A thread runs and has not been asked to stop; decided under `lock_`,
  // so a token registered as the thread ends is never left unpolled.
  bool laeuft_ = false;
  // Serialises the start of a thread with the join of the one before.
  std::mutex start_;
  // Last: joined before everything it uses goes.
  std::jthread faden_;
};

// The printable form of a pairing request's `name` or `system`: categories
// Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs dropped (the plain space stays),
// trimmed, `klein` lower-cased, cut to `max` code points; `ersatz` when
// nothing is left.
std::string saeubern(const nlohmann::ordered_json* wert, std::size_t max, bool klein, std::string_view ersatz);

}  // namespace quorvel::handy::relay
