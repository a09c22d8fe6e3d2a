// The main bridge's public leaderboard name: choosing and saving it under a
// weekly budget, taking over a name chosen on another device, and joining
// with a standard name when none was chosen.
#include <chrono>

#include "account/profil.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/rangname.h"
#include "core/text/utf8_text.h"
#include "records/namensfilter/badwords.h"
#include "records/leaderboard.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;

namespace {

double jetzt_s() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string getrimmt(const Json& wert) {
  return wert.is_string() ? std::string(text::strip_utf8(wert.get_ref<const std::string&>())) : std::string();
}

Json profil_lesen(const std::function<Json()>& abfrage) {
  try {
    Json me = abfrage ? abfrage() : account::server_me();
    return me.is_object() ? me : Json::object();
  } catch (...) {
    return Json::object();
  }
}

}  // namespace

std::string Hauptbruecke::_gewaehlter_handle() const { return getrimmt(_cfg("lb_handle", "")); }

QVariantMap Hauptbruecke::_handle_change_budget() const {
  const auto b = rangname::budget(_cfg("lb_handle_changes", Json::array()), jetzt_s());
  return {{"can", b.can}, {"remaining", b.remaining}, {"limit", b.limit}, {"reset_days", b.reset_days}};
}

void Hauptbruecke::_record_handle_change() {
  _cfg_set("lb_handle_changes", rangname::aufzeichnen(_cfg("lb_handle_changes", Json::array()), jetzt_s()));
}

QVariant Hauptbruecke::handleChangeInfo() {
  QVariantMap info = _handle_change_budget();
  info[QStringLiteral("hasHandle")] = !_gewaehlter_handle().empty();
  info[QStringLiteral("handle")] = QString::fromStdString(_effective_handle());
  return info;
}

bool Hauptbruecke::_get_needs_handle() {
  const auto st = _account_state();
  if (_ist_gast(st.get())) return false;
  if (!_gewaehlter_handle().empty()) return false;
  return !rang_.server_onboarded;
}

void Hauptbruecke::saveLeaderboardHandle(const QString& handle) {
  const std::string name(text::strip_utf8(handle.toStdString()));
  const std::string aktuell = _gewaehlter_handle();
  std::string grund;
  try {
    grund = badwords::pruefe_name(name, aktuell);
  } catch (...) {
    // The account server checks again.
  }
  const auto ablehnen = [this](const char* key) { Q_EMIT handleSaved(false, satz(QString::fromLatin1(key))); };
  if (grund == "wort") return ablehnen("handle.err.badword");
  if (!grund.empty()) return ablehnen("handle.err.invalid");
  if (!aktuell.empty() && name != aktuell && !rangname::budget(_cfg("lb_handle_changes", Json::array()), jetzt_s()).can) {
    return ablehnen("handle.err.too_often");
  }
  const QString kein_netz = satz(QStringLiteral("lb.err.no_connection"));
  rang_.handle_saving = true;
  const bool gestartet = im_hintergrund(
      "lb_handle_save", [provider = token_provider_, name, aktuell, kein_netz](std::stop_token, const Zurueck& zurueck) {
        bool ok = false;
        QString text = kein_netz;
        try {
          const std::string tok = provider ? provider() : std::string();
          if (!tok.empty()) {
            const auto antwort = leaderboard::profil_setzen(name, "", true, tok);
            ok = antwort.ok;
            text = QString::fromStdString(antwort.text);
          }
        } catch (...) {
          ok = false;
          text = kein_netz;
        }
        zurueck([ok, text, name, aktuell](Hauptbruecke& b) {
          if (ok) {
            b._cfg_set("lb_handle", name);
            if (!aktuell.empty() && name != aktuell) b._record_handle_change();
            b._cfg_save();
            Q_EMIT b.accountChanged();
          }
          b.rang_.handle_saving = false;
          Q_EMIT b.handleSaved(ok, ok ? QString() : text);
        });
      });
  if (!gestartet) {
    rang_.handle_saving = false;
    Q_EMIT handleSaved(false, kein_netz);
  }
}

void Hauptbruecke::syncServerHandle() {
  im_hintergrund("lb_handle_sync", [abfrage = abgleich_.server_me](std::stop_token, const Zurueck& zurueck) {
    const Json me = profil_lesen(abfrage);
    const std::string srv = getrimmt(me.value("handle", Json("")));
    const bool onboarded = me.value("onboarded", Json(false)) == true;
    zurueck([srv, onboarded](Hauptbruecke& b) {
      bool geaendert = false;
      if (!srv.empty() && !bruecke_konto::ist_standard_name(srv) && srv != b._gewaehlter_handle() &&
          !b.rang_.handle_saving) {
        b._cfg_set("lb_handle", srv);
        b._cfg_save();
        geaendert = true;
      }
      if (onboarded && !b.rang_.server_onboarded) {
        b.rang_.server_onboarded = true;
        geaendert = true;
      }
      if (geaendert) Q_EMIT b.accountChanged();
    });
  });
}

namespace {

std::string sende_name(const std::string& handle) {
  const std::string h(text::utf8_prefix(handle, rangname::SENDE_LAENGE));
  return h.empty() ? std::string(bruecke_konto::STANDARD_PRAEFIX) : h;
}

}  // namespace

void Hauptbruecke::_auto_join_leaderboard() {
  const std::string h = sende_name(_effective_handle());
  im_hintergrund("lb_join", [provider = token_provider_, abfrage = abgleich_.server_me, h](std::stop_token,
                                                                                           const Zurueck& zurueck) {
    try {
      const std::string tok = provider ? provider() : std::string();
      if (tok.empty()) return;
      const std::string srv = getrimmt(profil_lesen(abfrage).value("handle", Json("")));
      if (!srv.empty() && !bruecke_konto::ist_standard_name(srv)) {
        // The name chosen on some device is taken over; nothing is sent.
        zurueck([srv](Hauptbruecke& b) {
          if (srv == b._gewaehlter_handle()) return;
          b._cfg_set("lb_handle", srv);
          b._cfg_save();
          Q_EMIT b.accountChanged();
        });
        return;
      }
      const auto antwort = leaderboard::profil_setzen(h, "", true, tok);
      if (!antwort.ok && h.rfind(std::string(bruecke_konto::STANDARD_PRAEFIX) + "-", 0) == 0 &&
          antwort.code == "handle_taken") {
        zurueck([](Hauptbruecke& b) { b._auto_join_neuer_name(); });
      }
    } catch (...) {
    }
  });
}

// The standard name is taken: one more try with a new one, made here.
void Hauptbruecke::_auto_join_neuer_name() {
  {
    const std::lock_guard lock(konto_zugriff_.name_sperre);
    konto_zugriff_.standard_name_mem.reset();
  }
  _cfg_set("lb_standard_name", nullptr);
  const std::string h = sende_name(_effective_handle());
  im_hintergrund("lb_join", [provider = token_provider_, h](std::stop_token, const Zurueck&) {
    try {
      const std::string tok = provider ? provider() : std::string();
      if (!tok.empty()) (void)leaderboard::profil_setzen(h, "", true, tok);
    } catch (...) {
    }
  });
}

}  // namespace quorvel::fenster
