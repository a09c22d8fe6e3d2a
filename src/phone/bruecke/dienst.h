#pragma once

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::handy::dienst {
class HandyDienst;
}

// What the phone bridge asks of the phone notes service and of the firewall,
// so a substitute can stand in for either. Qt-free.
namespace quorvel::handy::bruecke {

using Json = nlohmann::ordered_json;

class Dienst {
 public:
  virtual ~Dienst() = default;
  // "0.0.0.0" while the receiver may listen in the home network.
  virtual std::string host() const = 0;
  virtual bool laeuft() const = 0;
  virtual int port() const = 0;
  virtual int start() = 0;
  virtual void host_setzen(const std::string& host) = 0;
  // One link for every phone through the relay; raises when there is none.
  virtual std::string relay_link_neu() = 0;
  // The home-network pairing text.
  virtual std::string qr_text_neu() = 0;
  virtual void code_widerrufen() = 0;
  // Paired phones, oldest first, never a key.
  virtual std::vector<Json> geraete() const = 0;
  // All notes, newest first.
  virtual std::vector<Json> notizen() const = 0;
  virtual bool notiz_loeschen(const std::string& notiz_id) = 0;
  virtual bool abschrift_erneut(const std::string& notiz_id) = 0;
  virtual bool entkoppeln(const std::string& geraet_id) = 0;

  // The cloud mailbox; nothing of its state is a secret.
  virtual Json briefkasten_zustand() const = 0;
  // Blocks until the browser sign-in ends: {"ok": true} or {"fehler": key}.
  virtual Json briefkasten_verbinden() = 0;
  // Returns once the running sign-in has ended, at the latest after 2 s.
  virtual void briefkasten_abbrechen() = 0;
  virtual void briefkasten_pruefen() = 0;
  virtual void briefkasten_trennen() = 0;

  // The chat paths. chat_einrichten blocks on the key check; setting
  // `abbruch` ends it and stores nothing, also before the check began.
  virtual Json chat_zustand(const std::string& weg) const = 0;
  virtual Json chat_einrichten(const std::string& weg, const std::optional<std::string>& token,
                               std::shared_ptr<std::atomic<bool>> abbruch) = 0;
  virtual void chat_abbrechen() = 0;
  virtual void chat_nochmal(const std::string& weg) = 0;
  virtual void chat_trennen(const std::string& weg) = 0;

  // The phone notes service itself behind this one; none for a substitute.
  virtual std::shared_ptr<dienst::HandyDienst> handy_dienst() const { return nullptr; }
};

inline constexpr const char* FW_OK = "ok";
inline constexpr const char* FW_ABGELEHNT = "abgelehnt";

class Firewall {
 public:
  virtual ~Firewall() = default;
  // Read only; never asks the user.
  virtual bool regel_vorhanden(int port, const std::string& programm) = 0;
  // Only after the user's click: "ok", "abgelehnt" or "fehler".
  virtual std::string regel_anlegen(int port, const std::string& programm) = 0;
  virtual std::string laufendes_programm() = 0;
};

// The service for the bridge: with `anlegen` the supplier may build it.
using Lieferant = std::function<std::shared_ptr<Dienst>(bool anlegen)>;

// The phone notes service's own firewall rule.
std::shared_ptr<Firewall> standard_firewall();

// The running service as the bridge sees it.
std::shared_ptr<Dienst> fuer_bruecke(std::shared_ptr<dienst::HandyDienst> dienst);

}  // namespace quorvel::handy::bruecke
