#include <nlohmann/json.hpp>

#include "core/ausnahme_text.h"
#include "core/logging.h"
#include "phone/mailbox/anbieter.h"
#include "phone/bruecke/bruecke.h"
#include "phone/bruecke/kern.h"
#include "phone/bruecke/werte.h"

// The mailbox card: at most one hint from the service's mailbox state, the
// one button with its sign-in run, cancel and disconnect.
namespace quorvel::handy::bruecke {
namespace {

void fehler_loggen(const char* was) {
  logging::get("quorvel.handy")
      .log(logging::Level::Error, std::string("[handy] Handy-Bruecke: ") + was,
           core::ausnahme_text(std::current_exception()));
}

std::string text(const Json& z, const char* feld) {
  const auto it = z.find(feld);
  if (it == z.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

bool wahr(const Json& z, const char* feld) {
  const auto it = z.find(feld);
  return it != z.end() && it->is_boolean() && it->get<bool>();
}

// The display name; `sonst` when the provider is not in the table.
std::string name_von(const std::string& kennung, const std::string& sonst) {
  const auto& namen = briefkasten::anbieter::namen();
  const auto it = namen.find(kennung);
  return it == namen.end() ? sonst : it->second;
}

}  // namespace

void HandyBruecke::briefkasten_lesen(const std::shared_ptr<Dienst>& dienst) {
  Json z = Json::object();
  if (dienst) {
    try {
      const Json roh = dienst->briefkasten_zustand();
      if (roh.is_object()) z = roh;
    } catch (...) {
      fehler_loggen("Briefkasten-Zustand");
    }
  }
  const std::string verbunden = text(z, "verbunden");
  const std::string wunsch = text(z, "wunsch");
  std::string hinweis;
  std::string name;
  if (bk_laeuft_ || wahr(z, "arbeitet")) {
    hinweis = "arbeitet";
    name = name_von(wunsch.empty() ? verbunden : wunsch, "");
  } else if (!verbunden.empty() && wahr(z, "abgelaufen")) {
    hinweis = "neu_anmelden";
  } else if (!verbunden.empty() && wahr(z, "konto_pruefen")) {
    hinweis = "konto_pruefen";
  } else if (!verbunden.empty() && wahr(z, "netz")) {
    hinweis = "netz";
  } else if (verbunden.empty() && !wunsch.empty()) {
    hinweis = "verbinden";
    name = name_von(wunsch, wunsch);
  }
  if (hinweis == "neu_anmelden" || hinweis == "konto_pruefen" || hinweis == "netz") name = name_von(verbunden, verbunden);
  if (name.empty()) name = name_von(verbunden, "");
  const QVariantMap neu{{"hinweis", QString::fromStdString(hinweis)},
                        {"anbieter", QString::fromStdString(name)},
                        {"konto", QString::fromStdString(text(z, "konto"))},
                        {"verbunden", !verbunden.empty()}};
  if (neu == bk_) return;
  bk_ = neu;
  Q_EMIT briefkastenChanged();
}

void HandyBruecke::bk_fehler_setzen(const QString& wert) {
  if (wert == bk_fehler_) return;
  bk_fehler_ = wert;
  Q_EMIT briefkastenChanged();
}

void HandyBruecke::briefkasten_aktion() {
  const QString hinweis = briefkastenHinweis();
  if (hinweis.isEmpty() || hinweis == "arbeitet" || bk_laeuft_) return;
  const auto dienst = dienst_holen(false);
  if (!dienst) return;
  if (hinweis == "netz") {
    try {
      dienst->briefkasten_pruefen();
    } catch (...) {
      fehler_loggen("Briefkasten pruefen");
    }
    return;
  }
  const bool wechsel = hinweis == "konto_pruefen";
  bk_laeuft_ = true;
  const int gen = ++bk_gen_;
  bk_fehler_setzen({});
  briefkasten_lesen(dienst);
  auto arbeit = [dienst, wechsel]() -> Json {
    try {
      if (wechsel) dienst->briefkasten_trennen();
      const Json erg = dienst->briefkasten_verbinden();
      return erg.is_object() ? erg : Json::object();
    } catch (...) {
      fehler_loggen("Briefkasten verbinden");
      return Json{{"fehler", "handy.briefkasten.err.dienst"}};
    }
  };
  if (synchron_) return _bk_fertig(gen, als_variant(arbeit()));
  bk_wache_->starten(BK_WACHE_MS);
  im_faden("handy-briefkasten-anmeldung", [kern = kern_, gen, arbeit] {
    const QVariant erg = als_variant(arbeit());
    std::lock_guard r(kern->relais_m);
    if (kern->relais) Q_EMIT kern->relais->_bk_ergebnis(gen, erg);
  });
}

void HandyBruecke::_bk_fertig(int gen, const QVariant& erg) {
  if (gen != bk_gen_) return;
  bk_wache_->stoppen();
  bk_laeuft_ = false;
  const QVariantMap m = erg.toMap();
  if (m.value("ok").toBool()) cfg_set(K_AKTIV, true);
  bk_fehler_setzen(m.value("fehler").toString());
  neu_lesen();
}

void HandyBruecke::briefkasten_abbrechen() {
  if (bk_laeuft_ || briefkastenHinweis() == "arbeitet") bk_beenden(ERR_BK_ABGEBROCHEN);
}

void HandyBruecke::bk_zeit() {
  if (bk_laeuft_) bk_beenden(ERR_BK_ZEIT);
}

void HandyBruecke::bk_beenden(const QString& fehler) {
  ++bk_gen_;
  bk_wache_->stoppen();
  bk_laeuft_ = false;
  if (const auto dienst = dienst_holen(false)) {
    try {
      dienst->briefkasten_abbrechen();
    } catch (...) {
      fehler_loggen("Briefkasten abbrechen");
    }
  }
  bk_fehler_setzen(fehler);
  neu_lesen();
}

void HandyBruecke::briefkasten_trennen() {
  const auto dienst = dienst_holen(false);
  if (!dienst) return;
  try {
    dienst->briefkasten_trennen();
  } catch (...) {
    fehler_loggen("Briefkasten trennen");
  }
  bk_fehler_setzen({});
  neu_lesen();
}

}  // namespace quorvel::handy::bruecke
