#pragma once

#include <memory>

class QObject;

// How the program attaches the phone-notes service: started with the
// controller, tied to the main window's phone bridge, stopped at quit.
// Phone notes cannot run in this build, so the start answers none and
// everything after it has nothing to do.
namespace quorvel::handy::anbindung {

// The running phone-notes service.
class Dienst {
 public:
  virtual ~Dienst() = default;
  // Hands the main window's phone bridge to the service.
  virtual void oberflaeche_verbinden(QObject& bruecke) = 0;
  // Cancels a start still under way and stops the service; may raise.
  virtual void stoppen() = 0;
};

// The service for this run, started when `handy_aktiv` is on; none while
// phone notes cannot run here, whatever the setting says. Never raises.
std::shared_ptr<Dienst> starte_fuer() noexcept;

// Without a service or without a phone bridge there is nothing to connect.
void verbinde_oberflaeche(const std::shared_ptr<Dienst>& dienst, QObject* bruecke);

// Never raises: a failing stop is logged.
void stoppe(const std::shared_ptr<Dienst>& dienst) noexcept;

}  // namespace quorvel::handy::anbindung
