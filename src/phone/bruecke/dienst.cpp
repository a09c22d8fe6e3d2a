#include "phone/bruecke/dienst.h"

#include <nlohmann/json.hpp>

#include "phone/dienst/dienst.h"
#include "phone/handy/firewall.h"

namespace quorvel::handy::bruecke {
namespace {

class EigeneFirewall final : public Firewall {
 public:
  bool regel_vorhanden(int port, const std::string& programm) override { return fw_.regel_vorhanden(port, programm); }
  std::string regel_anlegen(int port, const std::string& programm) override { return fw_.regel_anlegen(port, programm); }
  std::string laufendes_programm() override { return firewall::laufendes_programm(); }

 private:
  firewall::Firewall fw_;
};

class Laufender final : public Dienst {
 public:
  explicit Laufender(std::shared_ptr<dienst::HandyDienst> d) : d_(std::move(d)) {}
  std::string host() const override { return d_->host(); }
  bool laeuft() const override { return d_->laeuft(); }
  int port() const override { return d_->port(); }
  int start() override { return d_->start(); }
  void host_setzen(const std::string& host) override { d_->host_setzen(host); }
  std::string relay_link_neu() override { return d_->relay_link_neu(); }
  std::string qr_text_neu() override { return d_->qr_text_neu(); }
  void code_widerrufen() override { d_->code_widerrufen(); }
  std::vector<Json> geraete() const override { return d_->geraete(); }
  std::vector<Json> notizen() const override { return d_->notizen(); }
  bool notiz_loeschen(const std::string& id) override { return d_->notiz_loeschen(id); }
  bool abschrift_erneut(const std::string& id) override { return d_->abschrift_erneut(id); }
  bool entkoppeln(const std::string& id) override { return d_->entkoppeln(id); }
  Json briefkasten_zustand() const override { return d_->briefkasten_zustand(); }
  Json briefkasten_verbinden() override { return d_->briefkasten_verbinden(); }
  void briefkasten_abbrechen() override { d_->briefkasten_abbrechen(); }
  void briefkasten_pruefen() override { d_->briefkasten_pruefen(); }
  void briefkasten_trennen() override { d_->briefkasten_trennen(); }
  Json chat_zustand(const std::string& weg) const override { return d_->chat_zustand(weg); }
  Json chat_einrichten(const std::string& weg, const std::optional<std::string>& token,
                       std::shared_ptr<std::atomic<bool>> abbruch) override {
    return d_->chat_einrichten(weg, token, std::move(abbruch));
  }
  void chat_abbrechen() override { d_->chat_abbrechen(); }
  void chat_nochmal(const std::string& weg) override { d_->chat_nochmal(weg); }
  void chat_trennen(const std::string& weg) override { d_->chat_trennen(weg); }
  std::shared_ptr<dienst::HandyDienst> handy_dienst() const override { return d_; }

 private:
  std::shared_ptr<dienst::HandyDienst> d_;
};

}  // namespace

std::shared_ptr<Firewall> standard_firewall() { return std::make_shared<EigeneFirewall>(); }

std::shared_ptr<Dienst> fuer_bruecke(std::shared_ptr<dienst::HandyDienst> dienst) {
  if (!dienst) return nullptr;
  return std::make_shared<Laufender>(std::move(dienst));
}

}  // namespace quorvel::handy::bruecke
