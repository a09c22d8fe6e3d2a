#include "account/geraete_liste.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "account/anfragen.h"
#include "account/auth_anfrage.h"
#include "account/frische.h"
#include "core/http_client.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::account {

namespace {

constexpr double LOESCH_FRIST_S = 60.0;

// One path segment: everything outside RFC 3986's unreserved characters
// percent-encoded, so an id can never reach another path.
std::string pfadsegment(const std::string& roh) {
  std::string aus;
  for (const unsigned char c : roh) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      aus.push_back(static_cast<char>(c));
    } else {
      char kodiert[4];
      std::snprintf(kodiert, sizeof kodiert, "%%%02X", c);
      aus += kodiert;
    }
  }
  return aus;
}

// A number, or a text reading as a decimal number (blanks, a fraction or an
// exponent allowed), cut toward zero; anything else, infinity and NaN too, 0.
long long ganzzahl(const Json& wert) {
  double zahl = 0.0;
  if (wert.is_number()) {
    zahl = wert.get<double>();
  } else if (wert.is_string()) {
    std::string_view text = text::strip_utf8(wert.get_ref<const std::string&>());
    if (text.starts_with('+')) text.remove_prefix(1);
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), zahl);
    if (text.empty() || fehler != std::errc() || ende != text.data() + text.size()) return 0;
  } else {
    return 0;
  }
  if (!std::isfinite(zahl) || std::fabs(zahl) > 9e18) return 0;
  return static_cast<long long>(std::trunc(zahl));
}

Json loesch_fehler(const std::string& art, long long retry_after) {
  return Json{{"ok", false}, {"code", art}, {"retry_after", std::max(0LL, retry_after)}};
}

// Each entry marked as the asking session's or not; none when the answer is
// not a list of device maps.
std::optional<Json> markiert(const Json& body) {
  const Json devices = body.value("devices", Json());
  if (!json_wert::wahr(devices)) return Json::array();
  if (!devices.is_array()) return std::nullopt;
  const std::string current = json_wert::text_oder_leer(body.value("current", Json()));
  Json liste = Json::array();
  for (Json eintrag : devices) {
    if (!eintrag.is_object()) return std::nullopt;
    eintrag["current"] = json_wert::text_oder_leer(eintrag.value("id", Json())) == current;
    liste.push_back(std::move(eintrag));
  }
  return liste;
}

}  // namespace

Json list_devices(std::optional<AccountState> st) {
  for (int versuch = 0; versuch < 2; ++versuch) {
    try {
      if (auto frisch = ensure_fresh(st)) st = std::move(frisch);
      if (st) {
        const ResultPair antwort = _req("GET", "/devices", nullptr, st->access_token);
        if (antwort.status == 200) {
          if (auto liste = markiert(antwort.body)) return *liste;
        }
      }
    } catch (...) {  // NOLINT(bugprone-empty-catch): a failed attempt, as a refused one
    }
    // A state that looks fresh would be handed back as it is: this way the
    // second attempt decides on the stored session, renewed when due or
    // renewed by another thread meanwhile.
    if (st) st->access_exp = 0.0;
  }
  return Json::array();
}

bool revoke_device(std::optional<AccountState> st, const std::string& session_id) {
  try {
    if (auto frisch = ensure_fresh(st)) st = std::move(frisch);
    if (!st) return false;
    const std::string pfad = "/devices/" + pfadsegment(session_id) + "/revoke";
    return _req("POST", pfad, Json::object(), st->access_token).status == 200;
  } catch (...) {
    return false;
  }
}

Json delete_account() {
  ResultPair antwort;
  try {
    antwort = _auth_req("POST", "/account/delete", Json::object(), LOESCH_FRIST_S);
  } catch (const http::Zeitueberschreitung&) {
    return loesch_fehler("zeit", 0);
  } catch (const http::VerbindungsZeitueberschreitung&) {
    return loesch_fehler("zeit", 0);
  } catch (...) {
    return loesch_fehler("netz", 0);
  }
  const Json& body = antwort.body;
  const Json ok = body.value("ok", Json());
  if ((antwort.status == 200 || antwort.status == 202) && ok.is_boolean() && ok.get<bool>()) {
    Json ergebnis{{"ok", true},
                  {"vorgemerkt", false},
                  {"faellig_at", 0},
                  {"pending", antwort.status == 202 || json_wert::wahr(body.value("cloud_deletion_pending", Json()))},
                  {"mail", json_wert::wahr(body.value("mail_sent", Json()))},
                  {"code", ""},
                  {"retry_after", 0}};
    const Json loeschung = body.value("loeschung", Json());
    if (loeschung.is_object()) {
      const Json bis = loeschung.value("widerrufbar_bis", Json());
      const long long frist = ganzzahl(json_wert::wahr(bis) ? bis : loeschung.value("faellig_at", Json()));
      if (frist > 0) {
        ergebnis["vorgemerkt"] = true;
        ergebnis["faellig_at"] = frist;
      }
    }
    return ergebnis;
  }
  std::string code = json_wert::text_oder_leer(body.value("code", Json()));
  if (code.empty()) code = json_wert::text_oder_leer(body.value("error", Json()));
  const long long retry_after = ganzzahl(body.value("retry_after", Json()));
  if (!antwort.status) return loesch_fehler(code == "not_logged_in" ? "sitzung" : "netz", retry_after);
  if (antwort.status == 401 || antwort.status == 409) return loesch_fehler("sitzung", retry_after);
  if (antwort.status == 429) return loesch_fehler("drossel", retry_after);
  return loesch_fehler("server", retry_after);
}

}  // namespace quorvel::account
