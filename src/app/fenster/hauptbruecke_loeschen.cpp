// The main bridge's account deletion: the server deletes or schedules the
// deletion, this computer signs out, and a farewell stays on screen, with a
// scheduled deletion revocable until it is due.
#include <mutex>

#include "account/abmeldung.h"
#include "account/geraete_liste.h"
#include "account/konstanten.h"
#include "account/konto_sicherheit.h"
#include "account/zustand_intern.h"
#include "app/fenster/hauptbruecke.h"
#include "core/json_wert.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;

namespace {

const Json LEER{{"phase", ""}};

std::string phase(const Json& zustand) { return json_wert::text_oder_leer(zustand.value("phase", Json(""))); }

}  // namespace

QVariantMap Hauptbruecke::_get_account_delete_state() const {
  return _als_qml(loeschen_.state.is_object() && !loeschen_.state.empty() ? loeschen_.state : LEER).toMap();
}

void Hauptbruecke::_apply_konto_geloescht(const Json& zustand) {
  const Json neu = zustand.is_object() ? zustand : Json::object();
  const bool war_fertig = phase(loeschen_.state) == "done";
  loeschen_.state = neu;
  if (phase(neu) == "done" && !war_fertig) {
    loeschen_.abschied_wartet = true;
    begin_account_transition();
    abmeldung_laeuft_.store(true);
    Q_EMIT logoutStarted();
    _apply_devices(Json::array());
    _finish_logout();
  }
  Q_EMIT accountDeleteChanged();
}

void Hauptbruecke::deleteAccount() {
  const std::string jetzt = phase(loeschen_.state);
  if (jetzt == "busy" || jetzt == "done") return;
  const auto st = _account_state();
  const std::string email = st ? st->email : std::string();
  _apply_konto_geloescht({{"phase", "busy"}, {"email", email}});
  auto loeschen = loesch_dienst_ ? loesch_dienst_ : LoeschFn([] { return account::delete_account(); });
  const bool gestartet = im_hintergrund("konto_loeschen", [email, loeschen](std::stop_token, const Zurueck& zurueck) {
    Json r;
    try {
      r = loeschen();
    } catch (...) {
      r = Json{{"ok", false}, {"code", "netz"}};
    }
    Json zustand;
    if (r.value("ok", Json(false)) != true) {
      const std::string code = json_wert::text_oder_leer(r.value("code", Json("")));
      zustand = Json{{"phase", "error"},
                     {"email", email},
                     {"code", code.empty() ? std::string("server") : code},
                     {"retry", std::max(0LL, json_wert::als_ganzzahl(r.value("retry_after", Json(0))).value_or(0))}};
    } else {
      try {
        account::AccountState st;
        std::uint64_t generation = 0;
        {
          const std::lock_guard lock(account::intern::state_lock());
          st = account::load_state();
          generation = account::_state_generation.load();
        }
        (void)account::logout(st, generation);
      } catch (...) {
      }
      zustand = Json{{"phase", "done"},
                     {"email", email},
                     {"mail", json_wert::wahr(r.value("mail", Json(false)))},
                     {"pending", json_wert::wahr(r.value("pending", Json(false)))},
                     {"vorgemerkt", json_wert::wahr(r.value("vorgemerkt", Json(false)))},
                     {"faellig_at", json_wert::als_ganzzahl(r.value("faellig_at", Json(0))).value_or(0)}};
    }
    zurueck([zustand](Hauptbruecke& b) { Q_EMIT b._kontoGeloescht(zustand); });
  });
  if (!gestartet) _apply_konto_geloescht({{"phase", "error"}, {"email", email}, {"code", "netz"}, {"retry", 0}});
}

void Hauptbruecke::revokeAccountDeletion(const QString& passwort_in) {
  Json kopie = loeschen_.state;
  const std::string widerruf = json_wert::text_oder_leer(kopie.value("widerruf", Json("")));
  if (phase(kopie) != "done" || kopie.value("vorgemerkt", Json(false)) != true || widerruf == "busy" || widerruf == "ok") {
    return;
  }
  const std::string email = json_wert::text_oder_leer(kopie.value("email", Json("")));
  std::string passwort = passwort_in.toStdString();
  if (passwort.empty() || email.empty()) {
    kopie["widerruf"] = "fehler";
    kopie["widerruf_code"] = "eingabe_unvollstaendig";
    anmeldung::vergessen(passwort);
    return _apply_konto_geloescht(kopie);
  }
  kopie["widerruf"] = "busy";
  kopie["widerruf_code"] = "";
  _apply_konto_geloescht(kopie);
  const bool gestartet =
      im_hintergrund("konto_widerruf", [email, passwort, kopie](std::stop_token, const Zurueck& zurueck) mutable {
        bool ok = false;
        std::string code;
        try {
          account::konto_sicherheit::Widerruf eingabe{email, passwort, "", ""};
          const auto r = account::konto_sicherheit::loeschung_widerrufen(eingabe);
          anmeldung::vergessen(eingabe.passwort);
          ok = r.ok;
          code = r.code;
        } catch (...) {
          ok = false;
          code = "keine_verbindung";
        }
        anmeldung::vergessen(passwort);
        zurueck([ok, code, kopie](Hauptbruecke& b) {
          Json zustand = b.loeschen_.state.is_object() && !b.loeschen_.state.empty() ? b.loeschen_.state : kopie;
          zustand["widerruf"] = ok ? "ok" : "fehler";
          zustand["widerruf_code"] = ok ? std::string() : code;
          Q_EMIT b._kontoGeloescht(zustand);
        });
      });
  anmeldung::vergessen(passwort);
  if (!gestartet) {
    kopie["widerruf"] = "fehler";
    kopie["widerruf_code"] = "keine_verbindung";
    _apply_konto_geloescht(kopie);
  }
}

void Hauptbruecke::resendRevokeLink() {
  Json kopie = loeschen_.state;
  const std::string link = json_wert::text_oder_leer(kopie.value("link", Json("")));
  if (phase(kopie) != "done" || kopie.value("vorgemerkt", Json(false)) != true || link == "busy" || link == "ok" ||
      kopie.value("widerruf", Json("")) == "ok") {
    return;
  }
  const std::string email = json_wert::text_oder_leer(kopie.value("email", Json("")));
  kopie["link"] = "busy";
  _apply_konto_geloescht(kopie);
  const bool gestartet = im_hintergrund("konto_widerruf", [email, kopie](std::stop_token, const Zurueck& zurueck) {
    bool ok = false;
    try {
      ok = account::konto_sicherheit::widerruf_link_neu(email).ok;
    } catch (...) {
    }
    zurueck([ok, kopie](Hauptbruecke& b) {
      Json zustand = b.loeschen_.state.is_object() && !b.loeschen_.state.empty() ? b.loeschen_.state : kopie;
      zustand["link"] = ok ? "ok" : "fehler";
      b._apply_konto_geloescht(zustand);
    });
  });
  if (!gestartet) {
    kopie["link"] = "fehler";
    _apply_konto_geloescht(kopie);
  }
}

void Hauptbruecke::resetAccountDelete() {
  const std::string jetzt = phase(loeschen_.state);
  if (jetzt == "busy" || (jetzt == "done" && loeschen_.abschied_wartet)) return;
  loeschen_.state = LEER;
  Q_EMIT accountDeleteChanged();
}

void Hauptbruecke::finishAccountDeletion() {
  if (!loeschen_.abschied_wartet) return;
  loeschen_.abschied_wartet = false;
  loeschen_.state = LEER;
  Q_EMIT accountDeleteChanged();
  Q_EMIT logoutFinished();
}

}  // namespace quorvel::fenster
