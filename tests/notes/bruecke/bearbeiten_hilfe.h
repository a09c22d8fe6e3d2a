#pragma once

#include <QSignalSpy>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bruecke_fixture.h"
#include "notes/bruecke/dienst_seite.h"
#include "core/qt/zeitgeber.h"
#include "notes/sprachnotizen/ablage.h"
#include "platform/clock.h"

// A notes service stand-in for the editing, trash, sharing and device slots:
// it records every note operation with its arguments, refuses the ones a
// test names with the storage's own error, and offers the page abilities a
// test switches on.
namespace quorvel::sprachnotizen_bruecke::testhilfe {

class Buch : public Kern,
             public EinstellungenNehmer,
             public GeraeteAuskunft,
             public Handelnder,
             public Vorwaermer,
             public TonTester {
 public:
  using Kern::Kern;

  std::optional<NotizId> text_aufnehmen(const std::string& t, Quelle q) override {
    tun("aufnehmen " + t + " " + std::string(sprachnotizen::typen::wert(q)), "aufnehmen");
    return neue_id;
  }
  void prioritaet_setzen(const NotizId& id, long long p) override {
    tun("prio " + id + " " + std::to_string(p), "prio");
  }
  void erledigt_setzen(const NotizId& id, bool ja) override {
    tun("erledigt " + id + (ja ? " ja" : " nein"), "erledigt");
  }
  NotizId umbenennen(const NotizId& id, const std::string& titel) override {
    tun("titel " + id + " " + titel, "titel");
    return umbenannt_zu.empty() ? id : umbenannt_zu;
  }
  void text_setzen(const NotizId& id, const std::string& text) override { tun("text " + id + " " + text, "text"); }
  NotizId loeschen(const NotizId& id) override {
    tun("loeschen " + id, "loeschen");
    return korb_name;
  }
  NotizId wiederherstellen(const NotizId& korb) override {
    tun("zurueck " + korb, "zurueck");
    return zurueck_id;
  }

  std::vector<MikrofonEintrag> mikrofone() override {
    if (geraete_werfen) throw std::runtime_error("kein Audio");
    return mikros;
  }
  std::vector<std::string> ausgabegeraete() override {
    if (geraete_werfen) throw std::runtime_error("kein Audio");
    return ausgaben;
  }
  void einstellungen_setzen(const sprachnotizen::einstellungen::Einstellungen&) override {
    spur_->merken("einstellungen");
  }
  void handlung(int n) override { spur_->merken("handlung " + std::to_string(n)); }
  void vorwaermen() override { spur_->merken("vorwaermen"); }
  void ton_testen() override { spur_->merken("ton"); }

  // Operation name -> the storage's refusal text.
  std::map<std::string, std::string> fehler;
  std::optional<NotizId> neue_id = NotizId("neu.md");
  NotizId umbenannt_zu;
  NotizId korb_name = "Milch ~2.md";
  NotizId zurueck_id = "Milch.md";
  std::vector<MikrofonEintrag> mikros;
  std::vector<std::string> ausgaben;
  bool geraete_werfen = false;

 private:
  void tun(std::string was, const std::string& art) {
    spur_->merken(std::move(was));
    if (const auto f = fehler.find(art); f != fehler.end()) throw sprachnotizen::ablage::AblageFehler(f->second);
  }
};

// A note record as the reading job builds it.
inline nlohmann::ordered_json satz(const std::string& id, const std::string& titel, int prio = 2,
                                   const std::string& erstellt = "2026-11-12T21:30:00+01:00", bool lesbar = true,
                                   const std::string& text = "") {
  return {{"id", id},        {"titel", titel}, {"text", text}, {"prio", prio},    {"erledigt", false}, {"quelle", "sprache"},
          {"erstellt", erstellt}, {"ts", 0},   {"tage", 0},    {"uhr", "21:30"}, {"lesbar", lesbar}};
}

// A synchronous bridge over `buch` on a virtual clock; nothing on disk.
struct BuchFixture : ::testing::Test {
  void SetUp() override { app(); }
  std::shared_ptr<Spur> spur = std::make_shared<Spur>();
  std::shared_ptr<Buch> buch = std::make_shared<Buch>(spur, "/notizen");
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::vector<std::pair<std::string, std::string>> geoeffnet;  // (argument, "roh"/"")
  int gebaut = 0;

  SprachnotizenBruecke::Optionen optionen(std::shared_ptr<NotizDienst> d) {
    auto o = synchron();
    o.fabrik = [this, d](const auto&, Rueckrufe) {
      ++gebaut;
      return d;
    };
    o.uhrwerk = [u = uhr](QObject&) { return zeitgeber::uhr_zeitgeber(u); };
    o.oeffner = [this](const std::string& a, bool roh) { geoeffnet.emplace_back(a, roh ? "roh" : ""); };
    return o;
  }
  // Activated, showing `liste`, with no call recorded yet.
  std::unique_ptr<SprachnotizenBruecke> bruecke(std::vector<nlohmann::ordered_json> liste = {}) {
    auto b = std::make_unique<SprachnotizenBruecke>(nullptr, optionen(buch));
    b->aktivieren();
    b->_liste_setzen(std::move(liste));
    spur->aufrufe.clear();
    return b;
  }
  // The job names and companion values reported, in order; the reloads
  // that follow each result left out.
  static std::vector<std::pair<std::string, QVariant>> jobs(const QSignalSpy& fertig) {
    std::vector<std::pair<std::string, QVariant>> aus;
    for (const auto& f : fertig) {
      if (f[0].toString() != "liste") aus.emplace_back(f[0].toString().toStdString(), f[1].toMap().value("daten"));
    }
    return aus;
  }
  // The outcome maps of the jobs named `name`, in order.
  static std::vector<QVariantMap> ergebnisse(const QSignalSpy& fertig, const QString& name) {
    std::vector<QVariantMap> aus;
    for (const auto& f : fertig) {
      if (f[0].toString() == name) aus.push_back(f[1].toMap());
    }
    return aus;
  }
  static std::vector<std::string> ids(const SprachnotizenBruecke& b) {
    std::vector<std::string> aus;
    for (const auto& n : b.notizen()) aus.push_back(n.toMap().value("id").toString().toStdString());
    return aus;
  }
};

}  // namespace quorvel::sprachnotizen_bruecke::testhilfe

namespace quorvel::sprachnotizen_bruecke::testhilfe {

// A note as the service lists it.
inline Notiz notiz(const std::string& id, const std::string& titel, int prio = 2, const std::string& text = "") {
  return {id,
          titel,
          static_cast<sprachnotizen::typen::Prioritaet>(prio),
          sprachnotizen::typen::Status::OFFEN,
          Quelle::SPRACHE,
          "2026-11-12T21:30:00+01:00",
          text,
          true};
}

}  // namespace quorvel::sprachnotizen_bruecke::testhilfe
