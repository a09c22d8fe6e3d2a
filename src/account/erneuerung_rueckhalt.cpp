#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include "account/berichte.h"
#include "account/erneuerung.h"
#include "account/haken.h"
#include "account/konstanten.h"
#include "account/meldungen.h"
#include "account/zustand_intern.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "platform/clock.h"

// What a failed refresh leaves behind: the back-off of its session, the
// rejection mark, one log line; and whether the reports may ride along.
namespace quorvel::account {

namespace {

constexpr double EIN_TAG_S = 86400.0;

// The server's wish in seconds; 0 for none. Unusable values (no number,
// NaN, infinity) count as 60 s, and no hint holds refreshes back for more
// than a day, so no answer can stop them for the life of the process.
double hinweis_s(const Json& body) {
  const auto it = body.find("retry_after");
  if (it == body.end() || !json_wert::wahr(*it)) return 0.0;
  double wert = 0.0;
  if (it->is_boolean()) {
    wert = 1.0;
  } else if (it->is_number()) {
    wert = it->get<double>();
  } else if (it->is_string()) {
    const std::string_view text = text::strip_utf8(it->get_ref<const std::string&>());
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
    if (text.empty() || fehler != std::errc() || ende != text.data() + text.size()) return 60.0;
  } else {
    return 60.0;
  }
  if (!std::isfinite(wert)) return 60.0;
  return std::clamp(wert, 0.0, EIN_TAG_S);
}

bool bekannter_code(const Json& wert) {
  return wert.is_string() &&
         std::ranges::find(REFRESH_LOG_CODES, std::string_view(wert.get_ref<const std::string&>())) !=
             REFRESH_LOG_CODES.end();
}

Json feld(const Json& d, const char* key) {
  const auto it = d.find(key);
  return it == d.end() ? Json() : *it;
}

}  // namespace

double _rueckhalt_frist(const Identitaet& identity) {
  const std::lock_guard lock(_refresh_backoff_lock());
  const auto& tabelle = _refresh_backoff();
  const auto it = tabelle.find(identity);
  return it == tabelle.end() ? 0.0 : it->second.frist;
}

void _refresh_failure(const Identitaet& identity, const Json& body) {
  const double retry = body.is_object() ? hinweis_s(body) : 0.0;
  const double jetzt = mono_uhr()->seconds();
  const std::lock_guard lock(_refresh_backoff_lock());
  auto& tabelle = _refresh_backoff();
  const auto alt = tabelle.find(identity);
  const int fehler = std::min((alt == tabelle.end() ? 0 : alt->second.fehler) + 1, 6);
  const double plan = std::min(900.0, 30.0 * std::pow(2.0, fehler - 1));
  tabelle[identity] = RefreshRueckhalt{.frist = jetzt + std::max(retry, plan), .fehler = fehler};
}

void _rueckhalt_entfernen(const Identitaet& identity) {
  const std::lock_guard lock(_refresh_backoff_lock());
  _refresh_backoff().erase(identity);
}

void _clear_session_backoff() {
  {
    const std::lock_guard lock(_refresh_backoff_lock());
    _refresh_backoff().clear();
  }
  _last_force_at.store(0.0);
}

AccountState _mark_session_rejected(const AccountState& st, std::optional<std::uint64_t> generation) {
  const std::lock_guard lock(intern::state_lock());
  AccountState current = load_state();
  if (session_identity(current) != session_identity(st) || (generation && *generation != _state_generation.load()) ||
      current.refresh_token != st.refresh_token) {
    return current;
  }
  _log("Sitzung wird verworfen (Server hat den Refresh zweimal abgelehnt)");
  current.session_rejected = true;
  current.status = st.status;
  current.message = st.message;
  save_state(current);
  return current;
}

void _log_refresh_fehler(const Json& code, const Json& body, int versuch) noexcept {
  try {
    const Json d = body.is_object() ? body : Json::object();
    const Json supplied = feld(d, "code");
    std::string slug;
    if (bekannter_code(supplied)) {
      slug = supplied.get<std::string>();
    } else if (json_wert::wahr(supplied)) {
      slug = "unbekannter Slug";
    } else {
      const Json roh = feld(d, "error");
      slug = bekannter_code(roh) ? roh.get<std::string>() : json_wert::wahr(roh) ? "Klartext" : "ohne Slug";
    }
    const bool status_gut = code.is_number_integer() && code.get<long long>() >= 100 && code.get<long long>() <= 599;
    _log("/refresh Versuch " + std::to_string(versuch) + ": HTTP " +
         (status_gut ? std::to_string(code.get<long long>()) : std::string("?")) + ", " + slug);
  } catch (...) {
  }
}

std::pair<Json, Json> _refresh_diagnostics(const AccountState& st, double jetzt) noexcept {
  if (!haken::diagnostic_consent_allowed(&st)) return {Json::object(), Json::object()};
  Json tempo = _tempo_body_zusatz(jetzt);
  return {std::move(tempo), _absturz_body_zusatz()};
}

}  // namespace quorvel::account
