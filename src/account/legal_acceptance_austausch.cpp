#include <stdexcept>

#include "account/anfragen.h"
#include "account/frische.h"
#include "account/legal_acceptance.h"

// The exchange with the account server about the legal state: worker
// threads only, each request with the account client's time-out and retries.
namespace quorvel::account::legal_acceptance {

namespace {

using Json = nlohmann::ordered_json;

const char* const KEINE_ANMELDUNG = "Keine aktive Anmeldung.";
const char* const KONTO_UNGEPRUEFT = "Kontokennung konnte nicht geprüft werden.";
const char* const UNVOLLSTAENDIG = "Rechtsstand ist unvollständig.";

Ergebnis fehler(std::string satz, const char* status = "error") { return Ergebnis{status, std::move(satz), {}, {}, {}, {}, {}}; }

std::string keine_verbindung() { return _de_en("Keine Verbindung zum Server.", "No connection to the server."); }

std::string text_von(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A requirement is lifted only by JSON false: a missing, null or odd value
// keeps it.
bool verlangt(const Json& obj) {
  const auto it = obj.find("required");
  return !(it != obj.end() && it->is_boolean() && !it->get<bool>());
}

struct Angemeldet {
  AccountState st;
  std::string subject;
};
// The signed-in state and its verified subject; none without either.
std::optional<Angemeldet> angemeldet() {
  auto st = load_state_strict();
  if (!st || !st->is_logged_in()) return std::nullopt;
  std::string subject = subject_id(*st);
  return Angemeldet{std::move(*st), std::move(subject)};
}

}  // namespace

Gepinnt pinned_request(std::string_view method, std::string_view path, const Json& body,
                       const std::optional<std::string>& expected_subject) {
  const auto a = angemeldet();
  if (!a || a->subject.empty() || (expected_subject && *expected_subject != a->subject)) return {};
  const auto frisch = ensure_fresh(a->st);
  if (!frisch || !frisch->is_logged_in() || subject_id(*frisch) != a->subject) return {a->subject, std::nullopt, Json::object()};
  ResultPair antwort = _req(method, path, body, frisch->access_token);
  return {a->subject, antwort.status, std::move(antwort.body)};
}

Ergebnis status() {
  const auto a = angemeldet();
  if (!a) return fehler(KEINE_ANMELDUNG);
  if (a->subject.empty()) return fehler(KONTO_UNGEPRUEFT);
  const std::uint64_t vorher = annahmen();
  const std::string sprache = current_language();
  Gepinnt g;
  try {
    g = pinned_request("GET", "/legal/status?lang=" + sprache);
  } catch (...) {
    return fehler(keine_verbindung(), "offline");
  }
  if (g.subject != a->subject) return fehler(_de_en("Konto wurde gewechselt.", "The account changed."));
  if (g.status != 200 || !g.body.is_object()) {
    std::string satz = _deployment_error(g.status);
    if (satz.empty()) satz = _de_en("Rechtsstand konnte nicht geladen werden.", "The terms status could not be loaded.");
    return fehler(std::move(satz), !g.status || *g.status >= 500 ? "offline" : "error");
  }
  const std::string terms = text_von(g.body, "terms_version");
  const std::string privacy = text_von(g.body, "privacy_version");
  if (terms.empty() || privacy.empty()) return fehler(UNVOLLSTAENDIG);
  const bool required = verlangt(g.body);
  std::string language = text_von(g.body, "language");
  if (language.empty()) language = sprache;
  const Paar genannt{text_von(g.body, "terms_url"), text_von(g.body, "privacy_url")};
  _merke_server_stand(a->subject, terms, privacy, required, language, genannt, vorher);
  if (!required && !_mark_accepted(terms, privacy, a->subject, text_von(g.body, "proof"))) {
    return fehler("Bestätigung konnte lokal nicht gesichert werden.");
  }
  const Paar adressen = urls(language, a->subject);
  return Ergebnis{required ? "required" : "accepted",
                  "",
                  terms,
                  privacy,
                  language,
                  genannt.first.empty() ? adressen.first : genannt.first,
                  genannt.second.empty() ? adressen.second : genannt.second};
}

Ergebnis accept(const std::string& terms_version, const std::string& privacy_version, const std::string& language,
                const std::optional<std::string>& expected_subject) {
  const auto a = angemeldet();
  if (!a) return fehler(KEINE_ANMELDUNG);
  if (a->subject.empty() || (expected_subject && *expected_subject != a->subject)) return fehler(KONTO_UNGEPRUEFT);
  if (terms_version.empty() || privacy_version.empty() || (language != "de" && language != "en")) {
    return fehler(UNVOLLSTAENDIG);
  }
  Paar gesendet{terms_version, privacy_version};
  Gepinnt g;
  for (int versuch = 1;; ++versuch) {
    const Json body{{"terms_version", gesendet.first},
                    {"privacy_version", gesendet.second},
                    {"language", language},
                    {"accept_terms", true},
                    {"acknowledge_privacy", true}};
    try {
      g = pinned_request("POST", "/legal/accept", body, a->subject);
    } catch (...) {
      return fehler(keine_verbindung());
    }
    if (versuch > 1 || g.status != 400 || !g.body.is_object() ||
        text_von(g.body, "code") != "legal_version_or_choice_invalid") {
      break;
    }
    (void)status();
    const Paar soll = soll_fassung(a->subject);
    if (soll == gesendet) break;
    gesendet = soll;
  }
  const auto req = g.body.find("required");
  if (g.subject != a->subject || g.status != 200 || !g.body.is_object() || req == g.body.end() ||
      !req->is_boolean() || req->get<bool>()) {
    std::string satz = _deployment_error(g.status);
    if (satz.empty()) satz = _de_en("Bestätigung wurde nicht gespeichert.", "Your confirmation was not saved.");
    return fehler(std::move(satz));
  }
  if (!_mark_accepted(gesendet.first, gesendet.second, a->subject, text_von(g.body, "proof"))) {
    return fehler(_de_en("Bestätigung konnte lokal nicht gesichert werden.",
                         "Your confirmation could not be stored on this device."));
  }
  return Ergebnis{"accepted", "", gesendet.first, gesendet.second, {}, {}, {}};
}

}  // namespace quorvel::account::legal_acceptance
