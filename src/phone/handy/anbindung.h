#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace quorvel::config {
class Einstellungen;
}
namespace quorvel::handy::abschrift {
class Sperre;
}
namespace quorvel::handy::bruecke {
class Dienst;
}
namespace quorvel::handy::dienst {
struct DienstOptionen;
}

// How the program attaches the phone-notes service: built with the
// controller when `handy_aktiv` is on and started on a thread of its own, so
// the program start never waits for it; tied to the main window's phone
// bridge; stopped at quit. What the controller lends comes as plain callables,
// since phone never includes app.
namespace quorvel::handy::anbindung {

inline constexpr const char* HEIMNETZ = "0.0.0.0";
inline constexpr const char* NUR_DIESER_PC = "127.0.0.1";

// Whether a firewall rule lets phones reach `port` from the home network;
// read only, never written.
using RegelDa = std::function<bool(int port)>;

struct Steuerung {
  std::filesystem::path basis;
  config::Einstellungen* config = nullptr;
  // One recognition of a piece with the current engine, its loop guard and
  // the log mark "handy "; the caller holds the recognition lock.
  std::function<std::string(const std::vector<float>& ton, const std::string& sprache)> erkenne{};
  // The local text stages without the model stage.
  std::function<std::string(const std::string& text, const std::string& sprache)> pipeline{};
  std::function<bool()> diktat_aktiv{};
  std::shared_ptr<abschrift::Sperre> sperre{};
  // None: no rule counts as present, so the receiver stays on this PC.
  RegelDa regel_da{};
  bool hintergrund = true;
  // Last say over the service's options before it is built (tests: where
  // the chat paths and mailboxes reach their services).
  std::function<void(dienst::DienstOptionen&)> optionen{};
};

// The phone-notes service of this run: started at once when `handy_aktiv`
// is on, otherwise built on the bridge's first need (the pairing dialog),
// under one lock so two first needs build one service.
class Dienst {
 public:
  virtual ~Dienst() = default;
  // Hands the main window's phone bridge to the service: its change reports
  // and the supplier the bridge asks for the service.
  virtual void oberflaeche_verbinden(QObject& bruecke) = 0;
  // Cancels a start still under way and stops the service; may raise.
  virtual void stoppen() = 0;
  // The service for the bridge; with `anlegen` built when there is none
  // yet (it does not listen until asked). None once stopped.
  virtual std::shared_ptr<bruecke::Dienst> dienst_holen(bool anlegen) = 0;
};

// The seam for this run; none without settings or when building failed.
// Builds nothing on disk while `handy_aktiv` is off. Never raises.
std::shared_ptr<Dienst> starte_fuer(const Steuerung& steuerung) noexcept;

// Without a service or without a phone bridge there is nothing to connect.
void verbinde_oberflaeche(const std::shared_ptr<Dienst>& dienst, QObject* bruecke);

// Never raises: a failing stop is logged.
void stoppe(const std::shared_ptr<Dienst>& dienst) noexcept;

// The address the receiver may bind at start: the home network only when the
// rule for `port` exists and the port is free (waiting `geduld` seconds for a
// port the last run still holds); this PC otherwise. Never raises.
struct HostFragen {
  RegelDa regel_da{};
  std::function<bool(int port)> port_frei{};
  std::function<void(double sekunden)> schlafe{};
};
std::string host_fuer(int port, const HostFragen& fragen = {}, double geduld = 2.0) noexcept;

// A bind probe on the loopback address; nothing listens.
bool port_frei(int port);

}  // namespace quorvel::handy::anbindung
