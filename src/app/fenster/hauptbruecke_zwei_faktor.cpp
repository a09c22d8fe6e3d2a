// The main bridge's two-factor set-up: status, the secret with its QR code,
// the first code that switches it on, and switching it off. A result that
// started before an account change is dropped.
#include "account/zwei_faktor.h"
#include "app/fenster/hauptbruecke.h"
#include "core/qr_matrix.h"
#include "ui/widgets/i18n.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;

namespace {

std::string fehler_oder_allgemein(const std::string& fehler) {
  if (!fehler.empty()) return fehler;
  try {
    return ui::i18n::t("login.err.generic");
  } catch (...) {
    return "login.err.generic";
  }
}

}  // namespace

QVariantMap Hauptbruecke::_get_twofa_state() const { return _als_qml(zwei_faktor_).toMap(); }

void Hauptbruecke::_apply_twofa_result(const Json& res) {
  zwei_faktor_ = res.is_object() ? res : Json::object();
  Q_EMIT twofaChanged();
}

Json Hauptbruecke::_qr_matrix(const std::string& url) {
  Json zeilen = Json::array();
  for (const auto& zeile : core::qr::matrix(url, core::qr::Stufe::M)) zeilen.push_back(zeile);
  return zeilen;
}

void Hauptbruecke::_twofa_starten(std::function<Json()> arbeit) {
  const long long gen = account_transition_generation();
  const bool gestartet = im_hintergrund("zwei_faktor", [arbeit = std::move(arbeit), gen](std::stop_token,
                                                                                         const Zurueck& zurueck) {
    Json ergebnis = arbeit();
    zurueck([ergebnis = std::move(ergebnis), gen](Hauptbruecke& b) {
      if (gen == b.account_transition_generation()) Q_EMIT b._twofaResult(ergebnis);
    });
  });
  if (!gestartet) {
    Json zurueck = zwei_faktor_;
    zurueck["busy"] = false;
    zurueck["error"] = fehler_oder_allgemein("");
    _apply_twofa_result(zurueck);
  }
}

void Hauptbruecke::twofaRefresh() {
  _twofa_starten([] {
    bool an = false;
    try {
      an = account::twofa_enabled();
    } catch (...) {
    }
    return Json{{"enabled", an}, {"busy", false}};
  });
}

void Hauptbruecke::twofaEnroll() {
  _apply_twofa_result({{"busy", true}, {"enabled", false}});
  _twofa_starten([] {
    account::TwofaEnroll e;
    try {
      e = account::twofa_enroll();
    } catch (...) {
      e = {};
    }
    const Json qr = e.ok && !e.otpauth_url.empty() ? _qr_matrix(e.otpauth_url) : Json::array();
    return Json{{"busy", false},
                {"enabled", false},
                {"secret", e.secret},
                {"otpauth", e.otpauth_url},
                {"qr", qr},
                {"enrolling", e.ok},
                {"error", e.ok ? std::string() : fehler_oder_allgemein(e.fehler)}};
  });
}

void Hauptbruecke::twofaVerify(const QString& code_in) {
  Json vorher = zwei_faktor_;
  vorher["busy"] = true;
  _apply_twofa_result(vorher);
  _twofa_starten([vorher, code = code_in.toStdString()] {
    account::TwofaVerify v;
    try {
      v = account::twofa_verify(code);
    } catch (...) {
      v = {};
    }
    if (v.ok) {
      return Json{{"busy", false},
                  {"enabled", true},
                  {"backup", v.backup_codes.is_array() ? v.backup_codes : Json::array()},
                  {"enrolling", false}};
    }
    Json zurueck = vorher;
    zurueck["busy"] = false;
    zurueck["error"] = fehler_oder_allgemein(v.fehler);
    return zurueck;
  });
}

void Hauptbruecke::twofaDisable(const QString& code_in) {
  Json vorher = zwei_faktor_;
  vorher["busy"] = true;
  _apply_twofa_result(vorher);
  _twofa_starten([vorher, code = code_in.toStdString()] {
    account::TwofaDisable d;
    try {
      d = account::twofa_disable(code);
    } catch (...) {
      d = {};
    }
    if (d.ok) return Json{{"busy", false}, {"enabled", false}};
    Json zurueck = vorher;
    zurueck["busy"] = false;
    zurueck["error"] = fehler_oder_allgemein(d.fehler);
    return zurueck;
  });
}

}  // namespace quorvel::fenster
