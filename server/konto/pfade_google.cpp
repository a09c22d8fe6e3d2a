// Sign-in with a Google account: the device hands over the code its
// loopback server received, with the PKCE verifier and the redirect address;
// the service, which alone holds the client secret, exchanges it at Google
// and opens a session of its own, or asks for the second factor, or names
// the devices when the account has no free place.
#include <curl/curl.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>

#include "konto/dienst_intern.h"
#include "konto/eingabe.h"
#include "konto/krypto.h"
#include "konto/token.h"

namespace quorvel::konto {

namespace {

using nlohmann::json;

constexpr int64_t WEITER_S = 600;
constexpr long GOOGLE_WARTEN_S = 10;

size_t sammeln(char* daten, size_t groesse, size_t anzahl, void* ziel) {
  static_cast<std::string*>(ziel)->append(daten, groesse * anzahl);
  return groesse * anzahl;
}

std::string form(CURL* c, const std::vector<std::pair<std::string, std::string>>& felder) {
  std::string aus;
  for (const auto& [name, wert] : felder) {
    char* e = curl_easy_escape(c, wert.c_str(), static_cast<int>(wert.size()));
    aus += (aus.empty() ? "" : "&") + name + "=" + (e ? e : "");
    curl_free(e);
  }
  return aus;
}

// Google's token answer for the code; nothing when Google refused or could
// not be reached.
std::optional<json> code_tauschen(const Kontext& k, const std::string& code, const std::string& verifier,
                                  const std::string& redirect_uri) {
  CURL* c = curl_easy_init();
  if (!c) return std::nullopt;
  std::string antwort;
  const std::string body = form(c, {{"grant_type", "authorization_code"},
                                    {"code", code},
                                    {"code_verifier", verifier},
                                    {"redirect_uri", redirect_uri},
                                    {"client_id", k.e.google_client_id},
                                    {"client_secret", k.e.google_client_secret}});
  curl_easy_setopt(c, CURLOPT_URL, k.e.google_token_url.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, sammeln);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &antwort);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, GOOGLE_WARTEN_S);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http");
  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(c);
  if (rc != CURLE_OK || status != 200) return std::nullopt;
  auto j = json::parse(antwort, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  return j;
}

// The claims of the ID token Google's token address handed over in this
// very exchange: received directly from Google over TLS, its issuer is
// established by the connection (OpenID Connect Core 3.1.3.7); audience and
// expiry are checked here.
std::optional<json> id_claims(const Kontext& k, const json& antwort) {
  const auto it = antwort.find("id_token");
  if (it == antwort.end() || !it->is_string()) return std::nullopt;
  const std::string t = *it;
  const auto a = t.find('.');
  const auto b = a == std::string::npos ? a : t.find('.', a + 1);
  if (b == std::string::npos) return std::nullopt;
  std::string teil = t.substr(a + 1, b - a - 1);
  std::replace(teil.begin(), teil.end(), '-', '+');
  std::replace(teil.begin(), teil.end(), '_', '/');
  while (teil.size() % 4) teil += '=';
  const auto roh = krypto::base64_aus(teil);
  if (!roh) return std::nullopt;
  auto c = json::parse(*roh, nullptr, false);
  if (!c.is_object()) return std::nullopt;
  const auto iss = c.value("iss", "");
  if ((iss != "https://accounts.google.com" && iss != "accounts.google.com") || c.value("aud", "") != k.e.google_client_id ||
      !c["exp"].is_number() || c["exp"].get<double>() <= static_cast<double>(k.jetzt()))
    return std::nullopt;
  return c;
}

// The session for `konto`, or the device limit with the token that lets
// the device finish after its choice.
Antwort sitzung_oder_grenze(Kontext& k, const speicher::Konto& konto, const json& body) {
  Antwort a = sitzung_eroeffnen(k, konto, body);
  if (a.status == 409 && a.body.value("code", "") == "device_limit") {
    a.body["continuation"] =
        token_signieren(k.ring, {{"purpose", "google_continue"}, {"sub", konto.id}, {"exp", k.jetzt() + WEITER_S}});
  }
  return a;
}

Antwort tauschen(Kontext& k, const Anfrage& a) {
  if (k.e.google_client_id.empty() || k.e.google_client_secret.empty() || k.e.google_token_url.empty())
    return fehler(503, "google_not_configured");
  if (auto d = drossel(k, "google-ip:" + a.ip, 60, 900)) return *d;
  const auto code = eingabe::text(a.body, "code", 2048);
  const auto verifier = eingabe::text(a.body, "code_verifier", 128);
  const auto redirect = eingabe::text(a.body, "redirect_uri", 128);
  if (!code || !verifier || !redirect || code->empty() || verifier->size() < 43)
    return fehler(400, "oauth_incomplete");
  // Only the loopback redirect of an installed program.
  static const std::regex LOOPBACK(R"(http://127\.0\.0\.1:[0-9]{1,5}/callback)");
  if (!std::regex_match(*redirect, LOOPBACK)) return fehler(400, "bad_redirect_uri");
  const auto antwort = code_tauschen(k, *code, *verifier, *redirect);
  if (!antwort) return fehler(401, "google_auth_failed");
  const auto c = id_claims(k, *antwort);
  if (!c) return fehler(401, "google_auth_failed");
  const std::string email = c->value("email", "");
  if (email.empty() || !eingabe::ist_adresse(email)) return fehler(400, "google_data_incomplete");
  if (c->value("email_verified", false) != true) return fehler(403, "google_email_unverified");

  const std::string norm = eingabe::normiert(email);
  auto konto = k.db->konto_nach_email(norm);
  if (!konto) {
    speicher::Konto neu;
    neu.id = krypto::zufall_token(18);
    neu.email = email;
    neu.email_norm = norm;
    neu.bestaetigt = true;
    neu.erstellt_at = k.jetzt();
    neu.einstellungen = "{}";
    // No password: this account signs in through Google until one is set.
    k.db->konto_anlegen(neu);
    konto = k.db->konto_nach_email(norm);
    if (!konto) return fehler(409, "google_auth_failed");
  }
  if (konto->gast) return fehler(409, "google_auth_failed");
  if (konto->loeschung_faellig_at != 0) return fehler(403, "deletion_pending");
  if (!konto->bestaetigt) {
    // Google has confirmed the address.
    konto = k.db->konto_aendern(konto->id, [](speicher::Konto& s) {
      s.bestaetigt = true;
      return true;
    });
    if (!konto) return fehler(409, "google_auth_failed");
  }
  if (konto->totp_aktiv) return zweiter_faktor_noetig(k, *konto);
  return sitzung_oder_grenze(k, *konto, a.body);
}

Antwort abschliessen(Kontext& k, const Anfrage& a) {
  const auto weiter = eingabe::text(a.body, "continuation", 4096);
  if (!weiter) return fehler(400, "oauth_incomplete");
  auto p = token_payload(k.ring, *weiter);
  if (!p || p->value("purpose", "") != "google_continue" || !(*p)["exp"].is_number() ||
      (*p)["exp"].get<double>() <= static_cast<double>(k.jetzt()) || !(*p)["sub"].is_string())
    return fehler(401, "expired_relogin");
  const auto konto = k.db->konto((*p)["sub"].get<std::string>());
  if (!konto || konto->loeschung_faellig_at != 0) return fehler(401, "expired_relogin");
  return sitzung_oder_grenze(k, *konto, a.body);
}

}  // namespace

std::vector<Pfad> pfade_google() {
  return {
      {"POST", "/oauth/google/exchange", tauschen},
      {"POST", "/oauth/google/complete", abschliessen},
  };
}

}  // namespace quorvel::konto
