#include "phone/bruecke/kern.h"

#include <nlohmann/json.hpp>

#include "core/ausnahme_text.h"
#include "core/einstellungen.h"
#include "core/logging.h"
#include "core/qr_matrix.h"
#include "phone/bruecke/bruecke.h"
#include "phone/handy/qr.h"

namespace quorvel::handy::bruecke {
namespace {

logging::Channel& log() { return logging::get("quorvel.handy"); }

void fehler_loggen(const std::string& was) {
  log().log(logging::Level::Error, "[handy] Handy-Bruecke: " + was, core::ausnahme_text(std::current_exception()));
}

Json fehler(const char* key) { return Json{{"fehler", key}}; }

// The code's expiry from a pairing text; 0 when it names none.
double bis_von(const std::string& qr_text) {
  const Json o = qr::lies_qr_text(qr_text);
  const auto it = o.find("bis");
  if (it == o.end() || !it->is_number()) return 0.0;
  return it->get<double>();
}

// Rule first, then the receiver into the home network; none when done.
std::optional<Json> heimnetz_freigeben(Dienst& dienst, Firewall& fw, const std::string& programm,
                                       const std::function<bool()>& abgebrochen) {
  if (dienst.host() == HEIMNETZ) return std::nullopt;
  for (int versuch = 0; versuch < 2; ++versuch) {
    const int port = dienst.port();
    if (!fw.regel_vorhanden(port, programm)) {
      const std::string ergebnis = fw.regel_anlegen(port, programm);
      if (ergebnis == FW_ABGELEHNT) return fehler(ERR_ABGELEHNT);
      if (ergebnis != FW_OK) return fehler(ERR_FREIGABE);
    }
    if (abgebrochen()) return Json{{"abgebrochen", true}};
    dienst.host_setzen(HEIMNETZ);
    // A restart that took another port needs the rule for that one.
    if (dienst.port() == port) return std::nullopt;
  }
  return fehler(ERR_FREIGABE);
}

}  // namespace

std::shared_ptr<Dienst> Kern::dienst(bool anlegen) {
  Lieferant l;
  {
    std::lock_guard g(m);
    l = lieferant;
  }
  if (!l) return nullptr;
  try {
    return l(anlegen);
  } catch (...) {
    fehler_loggen("Dienst nicht erreichbar");
    return nullptr;
  }
}

std::shared_ptr<Firewall> Kern::firewall() {
  std::lock_guard g(m);
  if (!fw) fw = standard_firewall();
  return fw;
}

void Kern::cfg_set(const std::string& key, const Json& wert) {
  config::Einstellungen* c;
  {
    std::lock_guard g(m);
    c = config;
  }
  if (!c) return;
  try {
    c->set(key, wert);
    if (const std::error_code e = c->save()) throw std::system_error(e);
  } catch (...) {
    fehler_loggen("Einstellung nicht gespeichert");
  }
}

Json verbinden_arbeit(Kern& kern, int gen, bool mit_gen, const std::string& modus) {
  const auto abgebrochen = [&kern, gen, mit_gen] { return mit_gen && kern.gen.load() != gen; };
  try {
    const auto dienst = kern.dienst(true);
    if (!dienst) return fehler(ERR_DIENST);
    kern.cfg_set(K_AKTIV, true);
    const auto fw = kern.firewall();
    const std::string programm = fw->laufendes_programm();
    try {
      dienst->start();
    } catch (...) {
      fehler_loggen("Empfang startet nicht");
      return fehler(ERR_DIENST);
    }
    std::optional<Json> ergebnis;
    {
      std::lock_guard g(kern.fw_sperre);
      if (abgebrochen()) return Json{{"abgebrochen", true}};
      ergebnis = heimnetz_freigeben(*dienst, *fw, programm, abgebrochen);
    }
    if (ergebnis) return *ergebnis;
    if (abgebrochen()) return Json{{"abgebrochen", true}};
    if (modus == FREIGABE) return Json{{"freigegeben", true}};
    std::string text;
    double bis = 0.0;
    try {
      text = dienst->relay_link_neu();
      const auto raute = text.find('#');
      if (raute == std::string::npos) throw std::invalid_argument("kein Kopplungsteil");
      bis = bis_von(std::string(qr::QR_VORSATZ) + text.substr(raute + 1));
    } catch (...) {
      log().log(logging::Level::Info, "[handy] Handy-Bruecke: Relay nicht erreichbar, Heimnetz-Code");
      text = dienst->qr_text_neu();
      bis = bis_von(text);
    }
    Json qr = Json::array();
    for (const auto& zeile : core::qr::matrix(text, core::qr::Stufe::L)) qr.push_back(zeile);
    return Json{{"qr", std::move(qr)}, {"bis", bis}, {"vorher", dienst->geraete().size()}};
  } catch (...) {
    fehler_loggen("Verbinden fehlgeschlagen");
    return fehler(ERR_DIENST);
  }
}

}  // namespace quorvel::handy::bruecke
