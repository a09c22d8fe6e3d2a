#include "account/anfragen.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "account/account.h"
#include "account/haken.h"
#include "account/erneuerung.h"
#include "account/konstanten.h"
#include "account/token_pruefung.h"
#include "core/branding.h"
#include "core/http_client.h"
#include "core/http_datum.h"
#include "core/json_text.h"
#include "core/paths.h"
#include "platform/clock.h"

namespace quorvel::account {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<const char*, 4> DIAGNOSE_SCHLUESSEL = {"client_info", "tempo", "absturz",
                                                            "diagnostic_history"};
// No hint holds requests back longer than a day, so no answer can stop them
// for the life of the process or overflow a deadline.
constexpr double HINWEIS_HOECHSTENS_S = 86400.0;
constexpr double OHNE_HINWEIS_S = 60.0;

std::mutex basis_sperre;
std::string basis_test;

// A test run names the address of the service it started itself, which no
// build can know beforehand.
std::string basis() {
  {
    std::lock_guard lock(basis_sperre);
    if (!basis_test.empty()) return basis_test;
  }
  static const auto aus_testlauf = paths::testlauf_einstellung("QUORVEL_TEST_KONTO_BASIS");
  return aus_testlauf && !aus_testlauf->empty() ? *aus_testlauf : std::string(branding::AUTH_BASE);
}

// The path without its query, so a query cannot slip a path past the
// diagnostic check.
std::string_view ohne_anfrage(std::string_view path) { return path.substr(0, path.find('?')); }

bool diagnosepfad(std::string_view path) {
  const std::string_view p = ohne_anfrage(path);
  return (p.starts_with("/diagnostic/") && p != "/diagnostic/consent") || p == "/telemetrie";
}

bool wiederholbar(std::string_view method, std::string_view path) {
  return method == "GET" || std::find(RETRY_SAFE.begin(), RETRY_SAFE.end(), path) != RETRY_SAFE.end();
}

// A number the way a decimal text spells it: sign, digits, a fraction, an
// exponent, blanks around it; nothing else (no hex, no words).
std::optional<double> dezimalzahl(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  std::size_t i = 0;
  auto ziffern = [&] {
    const std::size_t von = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    return i - von;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t n = ziffern();
  if (i < s.size() && s[i] == '.') {
    ++i;
    n += ziffern();
  }
  if (n == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (ziffern() == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  return std::strtod(std::string(s).c_str(), nullptr);
}

double gehalten(double s) { return std::min(std::max(1.0, s), HINWEIS_HOECHSTENS_S); }

// Whether diagnostic data of this request may go to the server, and the
// proof that goes along then.
struct Erlaubnis {
  bool erlaubt = false;
  std::string proof;
};

Erlaubnis diagnose_erlaubnis(std::string_view path, const Json& body, std::string_view token) {
  const std::optional<AccountState> st = load_state_strict();
  if (!st) return {};
  bool eigene = false;
  if (!token.empty()) {
    const Json p = _verify_access_sig(token);
    if (p.is_object() && p.contains("sub") && !p["sub"].is_null()) {
      const Json eigen = st->_signed_payload();
      eigene = eigen.is_object() && eigen.contains("sub") && eigen["sub"] == p["sub"];
    }
  }
  if (!eigene && ohne_anfrage(path) == "/refresh" && body.is_object() && !st->refresh_token.empty()) {
    const auto it = body.find("refresh");
    eigene = it != body.end() && it->is_string() && it->get<std::string>() == st->refresh_token;
  }
  if (!eigene || !haken::diagnostic_consent_allowed(&*st)) return {};
  return {true, st->diagnostic_proof};
}

Json lesen_oder_leer(const std::string& text) {
  if (text.empty()) return Json::object();
  try {
    return _als_koerper(json_text::parse(text, {.reject_bom = true, .allow_nonfinite = true, .strict = false}));
  } catch (const std::exception&) {
    return Json::object();
  }
}

}  // namespace

Json _als_koerper(const Json& parsed) { return parsed.is_object() ? parsed : Json::object(); }

bool _same_request(const AccountState& current, const std::pair<std::string, std::string>& identity,
                   std::optional<std::uint64_t> generation) {
  return session_identity(current) == identity && (!generation || *generation == _state_generation.load());
}

std::optional<double> _retry_after_seconds(const Json& value) {
  std::optional<double> zahl;
  if (value.is_number()) zahl = value.get<double>();
  if (value.is_string()) zahl = dezimalzahl(value.get<std::string>());
  if (zahl) {
    if (std::isfinite(*zahl) && *zahl >= 0) return gehalten(*zahl);
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  const auto datum = http_datum::lesen(value.get<std::string>());
  if (!datum || !datum->mit_zone) return std::nullopt;
  return gehalten(datum->sekunden - wand_jetzt());
}

ResultPair _req(std::string_view method, std::string_view path, const Json& body, std::string_view token,
                double timeout, const ReqOptions& options) {
  // No request ever waits on the network while this thread holds the state.
  _ohne_state_lock("_req");
  Json koerper = body;
  std::string proof;
  // "/telemetrie" is checked too when it carries no body: without consent
  // nothing at all goes to the diagnostic paths.
  if (body.is_object() || ohne_anfrage(path).starts_with("/diagnostic/") || diagnosepfad(path)) {
    const Erlaubnis e = diagnose_erlaubnis(path, body, token);
    if (!e.erlaubt) {
      if (koerper.is_object()) {
        for (const char* k : DIAGNOSE_SCHLUESSEL) koerper.erase(k);
      }
      if (diagnosepfad(path)) return {403, Json{{"error", "diagnostic_consent_required"}}};
    }
    proof = e.proof;
  }

  http::Anfrage anfrage;
  anfrage.methode = std::string(method);
  anfrage.url = basis() + std::string(path);
  anfrage.kopf = {{"Content-Type", "application/json"},
                  {"User-Agent", std::string(branding::APP_NAME) + "-Desktop"}};
  if (!proof.empty()) anfrage.kopf.emplace_back("X-Diagnostic-Proof", proof);
  if (!options.sync_proof.empty()) anfrage.kopf.emplace_back("X-Sync-Proof", options.sync_proof);
  if (!token.empty()) anfrage.kopf.emplace_back("Authorization", "Bearer " + std::string(token));
  if (!koerper.is_null()) anfrage.body = json_text::dump(koerper);
  anfrage.frist_s = timeout;
  // The time-out bounds each wait; a slow but moving answer may take longer,
  // up to this cap.
  anfrage.gesamt_s = std::max(60.0, 4.0 * timeout);

  const int versuche = wiederholbar(method, ohne_anfrage(path)) ? 3 : 1;
  for (int i = 0;; ++i) {
    const http::Antwort a = http::senden(anfrage);
    const int code = static_cast<int>(a.status);
    if (code >= 200 && code < 300) {
      if (a.body.empty()) return {code, Json::object()};
      try {
        return {code, _als_koerper(json_text::parse(a.body, {.reject_bom = true, .allow_nonfinite = true,
                                                             .strict = false}))};
      } catch (const json_text::ParseError&) {
        throw KeinJson("answer " + std::to_string(code) + " is no JSON");
      }
    }
    Json antwort = lesen_oder_leer(a.body);
    const std::optional<std::string> kopf = a.kopfwert("Retry-After");
    const std::optional<double> koerper_s =
        antwort.contains("retry_after") ? _retry_after_seconds(antwort["retry_after"]) : std::nullopt;
    if (code == 429 || (code >= 500 && (kopf || koerper_s))) {
      const std::optional<double> kopf_s = kopf ? _retry_after_seconds(Json(*kopf)) : std::nullopt;
      // A delay is at least 1 s, so a negative reading means "no hint".
      const double s = std::max(kopf_s.value_or(-1.0), koerper_s.value_or(-1.0));
      antwort["retry_after"] = s < 0 ? OHNE_HINWEIS_S : s;
      return {code, std::move(antwort)};
    }
    if (code >= 500 && i + 1 < versuche) {
      mono_uhr()->sleep_for(std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(0.4 * (i + 1))));
      continue;
    }
    return {code, std::move(antwort)};
  }
}

std::string _basis() { return basis(); }

void setze_basis(std::string b) {
  std::lock_guard lock(basis_sperre);
  basis_test = std::move(b);
}

}  // namespace quorvel::account
