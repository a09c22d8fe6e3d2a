#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "files/rechtsklick/registrierung.h"

namespace quorvel::rechtsklick::probe {

// The simulated store with a trace of every change and a fault for the
// operations a test names: `fehler(op, pfad)` gives an error code or 0.
class SpurRegistrierung : public Registrierung {
 public:
  std::function<std::uint32_t(const std::string& op, const std::string& pfad)> fehler;

  std::vector<std::string> spur() {
    std::lock_guard l(m_);
    return spur_;
  }
  void spur_leeren() {
    std::lock_guard l(m_);
    spur_.clear();
  }

  void oeffnen(const std::string& p) override {
    pruefen("oeffnen", p);
    echt_->oeffnen(p);
  }
  std::optional<std::string> kind(const std::string& p, std::uint32_t i) override {
    pruefen("kind", p);
    return echt_->kind(p, i);
  }
  RegWert lesen(const std::string& p, const std::string& n) override {
    pruefen("lesen", p);
    return echt_->lesen(p, n);
  }
  std::pair<std::uint32_t, std::uint32_t> anzahl(const std::string& p) override {
    pruefen("anzahl", p);
    return echt_->anzahl(p);
  }
  void anlegen(const std::string& p) override { pruefen("anlegen", p); }
  void setzen(const std::string& p, const std::string& n, const RegWert& w) override {
    pruefen("setzen", p);
    merken("setzen " + p + " " + n);
    echt_->setzen(p, n, w);
  }
  void schluessel_loeschen(const std::string& p) override {
    pruefen("schluessel_loeschen", p);
    merken("loeschen " + p);
    echt_->schluessel_loeschen(p);
  }
  void wert_loeschen(const std::string& p, const std::string& n) override {
    pruefen("wert_loeschen", p);
    echt_->wert_loeschen(p, n);
    merken("wert_weg " + p + " " + n);
  }

 private:
  void pruefen(const std::string& op, const std::string& p) {
    if (!fehler) return;
    if (const auto code = fehler(op, p)) throw RegFehler(code, "injected " + op);
  }
  void merken(const std::string& z) {
    std::lock_guard l(m_);
    spur_.push_back(z);
  }
  std::shared_ptr<Registrierung> echt_ = system_registrierung();
  std::mutex m_;
  std::vector<std::string> spur_;
};

}  // namespace quorvel::rechtsklick::probe
