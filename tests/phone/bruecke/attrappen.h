#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "phone/bruecke/bruecke.h"

// Stand-ins for the bridge's service, firewall and timers: what the bridge
// asks is recorded, and the timers run on a clock the test moves.
namespace quorvel::handy::bruecke::attrappe {

class Dienst final : public bruecke::Dienst {
 public:
  mutable std::mutex m;
  std::string host_ = "127.0.0.1";
  bool laeuft_ = false;
  int port_ = 5000;
  // Ports the receiver takes on each restart into the home network.
  std::vector<int> neue_ports;
  bool start_wirft = false;
  bool relay_geht = false;
  std::string relay_link = "https://relay.test/koppeln#";
  std::string qr_text = "quorvel-koppeln:1:e30";
  std::vector<Json> geraete_;
  std::vector<Json> notizen_;
  std::map<std::string, bool> loeschbar;
  bool entkoppeln_wirft = false;
  mutable int notizen_gelesen = 0;
  mutable std::vector<std::thread::id> lese_faeden;
  int widerrufen = 0;
  std::vector<std::string> host_gesetzt;
  std::vector<std::string> entkoppelt;
  // Holds the worker in `start` until the test lets it go.
  std::function<void()> beim_start;
  Json bk_zustand = Json::object();
  bool bk_zustand_wirft = false;
  Json bk_antwort = Json{{"ok", true}};
  // Holds the worker in the sign-in until the test lets it go.
  std::function<void()> beim_anmelden;
  bool bk_trennen_wirft = false;
  std::vector<std::string> bk_aufrufe;
  std::map<std::string, Json> chat;
  bool chat_zustand_wirft_telegram = false;
  Json chat_antwort = Json{{"ok", true}};
  std::function<void()> beim_einrichten;
  std::shared_ptr<std::atomic<bool>> letzter_abbruch;
  std::vector<std::string> chat_aufrufe;

  std::string host() const override {
    std::lock_guard g(m);
    return host_;
  }
  bool laeuft() const override {
    std::lock_guard g(m);
    return laeuft_;
  }
  int port() const override {
    std::lock_guard g(m);
    return port_;
  }
  int start() override {
    if (beim_start) beim_start();
    std::lock_guard g(m);
    if (start_wirft) throw std::runtime_error("Port belegt");
    laeuft_ = true;
    return port_;
  }
  void host_setzen(const std::string& h) override {
    std::lock_guard g(m);
    host_ = h;
    host_gesetzt.push_back(h);
    if (!neue_ports.empty()) {
      port_ = neue_ports.front();
      neue_ports.erase(neue_ports.begin());
    }
  }
  std::string relay_link_neu() override {
    std::lock_guard g(m);
    if (!relay_geht) throw std::runtime_error("Relay weg");
    return relay_link;
  }
  std::string qr_text_neu() override {
    std::lock_guard g(m);
    return qr_text;
  }
  void code_widerrufen() override {
    std::lock_guard g(m);
    ++widerrufen;
  }
  std::vector<Json> geraete() const override {
    std::lock_guard g(m);
    return geraete_;
  }
  std::vector<Json> notizen() const override {
    std::lock_guard g(m);
    ++notizen_gelesen;
    lese_faeden.push_back(std::this_thread::get_id());
    return notizen_;
  }
  bool notiz_loeschen(const std::string& id) override {
    std::lock_guard g(m);
    if (!loeschbar[id]) return false;
    std::erase_if(notizen_, [&](const Json& n) { return n.value("notiz_id", "") == id; });
    return true;
  }
  bool abschrift_erneut(const std::string& id) override {
    std::lock_guard g(m);
    return loeschbar[id];
  }
  bool entkoppeln(const std::string& id) override {
    std::lock_guard g(m);
    entkoppelt.push_back(id);
    if (entkoppeln_wirft) throw std::runtime_error("Relay weg");
    return true;
  }
  Json briefkasten_zustand() const override {
    std::lock_guard g(m);
    if (bk_zustand_wirft) throw std::runtime_error("Zustand");
    return bk_zustand;
  }
  Json briefkasten_verbinden() override {
    if (beim_anmelden) beim_anmelden();
    std::lock_guard g(m);
    bk_aufrufe.push_back("verbinden");
    return bk_antwort;
  }
  void briefkasten_abbrechen() override {
    std::lock_guard g(m);
    bk_aufrufe.push_back("abbrechen");
  }
  void briefkasten_pruefen() override {
    std::lock_guard g(m);
    bk_aufrufe.push_back("pruefen");
  }
  void briefkasten_trennen() override {
    std::lock_guard g(m);
    bk_aufrufe.push_back("trennen");
    if (bk_trennen_wirft) throw std::runtime_error("Trennen");
  }
  Json chat_zustand(const std::string& weg) const override {
    std::lock_guard g(m);
    if (weg == "telegram" && chat_zustand_wirft_telegram) throw std::runtime_error("Zustand");
    const auto it = chat.find(weg);
    return it == chat.end() ? Json::object() : it->second;
  }
  Json chat_einrichten(const std::string& weg, const std::optional<std::string>& token,
                       std::shared_ptr<std::atomic<bool>> abbruch) override {
    {
      std::lock_guard g(m);
      letzter_abbruch = abbruch;
      chat_aufrufe.push_back("einrichten " + weg + " " + token.value_or(""));
    }
    if (beim_einrichten) beim_einrichten();
    std::lock_guard g(m);
    return chat_antwort;
  }
  void chat_abbrechen() override {
    std::lock_guard g(m);
    chat_aufrufe.push_back("abbrechen");
  }
  void chat_nochmal(const std::string& weg) override {
    std::lock_guard g(m);
    chat_aufrufe.push_back("nochmal " + weg);
  }
  void chat_trennen(const std::string& weg) override {
    std::lock_guard g(m);
    chat_aufrufe.push_back("trennen " + weg);
  }
};

class Firewall final : public bruecke::Firewall {
 public:
  std::mutex m;
  std::map<int, bool> regeln;
  std::string antwort = FW_OK;
  std::vector<int> gefragt;
  std::vector<int> angelegt;

  bool regel_vorhanden(int port, const std::string& programm) override {
    std::lock_guard g(m);
    EXPECT_EQ(programm, "/opt/quorvel/Quorvel");
    gefragt.push_back(port);
    return regeln[port];
  }
  std::string regel_anlegen(int port, const std::string&) override {
    std::lock_guard g(m);
    angelegt.push_back(port);
    if (antwort == FW_OK) regeln[port] = true;
    return antwort;
  }
  std::string laufendes_programm() override { return "/opt/quorvel/Quorvel"; }
};

// Timers on a virtual clock in milliseconds.
class Uhr {
 public:
  struct Eintrag {
    long long faellig = -1;
    int ms = 0;
    std::function<void()> ablauf;
  };
  long long jetzt = 0;
  std::vector<std::shared_ptr<Eintrag>> wecker;

  WeckerFabrik fabrik() {
    return [this](QObject&, std::function<void()> ablauf) -> std::unique_ptr<Wecker> {
      auto e = std::make_shared<Eintrag>();
      e->ablauf = std::move(ablauf);
      wecker.push_back(e);
      return std::make_unique<Einer>(this, e);
    };
  }
  // Fires every timer that comes due on the way, in order.
  void vor(long long ms) {
    const long long ziel = jetzt + ms;
    for (;;) {
      std::shared_ptr<Eintrag> naechster;
      for (const auto& e : wecker) {
        if (e->faellig >= 0 && e->faellig <= ziel && (!naechster || e->faellig < naechster->faellig)) naechster = e;
      }
      if (!naechster) break;
      jetzt = naechster->faellig;
      naechster->faellig = -1;
      naechster->ablauf();
    }
    jetzt = ziel;
  }
  int laufende() const {
    int n = 0;
    for (const auto& e : wecker) n += e->faellig >= 0 ? 1 : 0;
    return n;
  }

 private:
  class Einer final : public Wecker {
   public:
    Einer(Uhr* u, std::shared_ptr<Eintrag> e) : u_(u), e_(std::move(e)) {}
    void starten(int ms) override {
      e_->ms = ms;
      e_->faellig = u_->jetzt + ms;
    }
    void stoppen() override { e_->faellig = -1; }
    bool aktiv() const override { return e_->faellig >= 0; }

   private:
    Uhr* u_;
    std::shared_ptr<Eintrag> e_;
  };
};

}  // namespace quorvel::handy::bruecke::attrappe
