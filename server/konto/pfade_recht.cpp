// The legal status, the acceptance and its signed proof.
#include <nlohmann/json.hpp>

#include "konto/dienst_intern.h"
#include "konto/eingabe.h"
#include "konto/rechtstexte.h"
#include "konto/token.h"

namespace quorvel::konto {

namespace {

std::string sprache_aus(std::string_view s) { return s == "de" ? "de" : "en"; }

std::string beweis(Kontext& k, const speicher::Konto& konto) {
  const std::string sprache = sprache_aus(konto.legal_sprache);
  nlohmann::json p = {{"purpose", "legal-proof"},
                      {"sub", konto.id},
                      {"accepted_at", konto.legal_at},
                      {"terms_version", konto.legal_terms_version},
                      {"privacy_version", konto.legal_privacy_version},
                      {"terms_sha256", recht::terms(sprache).sha256},
                      {"privacy_sha256", recht::privacy(sprache).sha256}};
  return token_signieren(k.ring, p);
}

Antwort status(Kontext& k, const Anfrage& a) {
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& konto = std::get<Angemeldet>(wer).konto;
  const std::string sprache = sprache_aus(a.sprache);
  const bool verlangt = recht_fehlt(konto).has_value();
  Antwort antwort{200,
                  {{"terms_version", recht::TERMS_VERSION},
                   {"privacy_version", recht::PRIVACY_VERSION},
                   {"required", verlangt},
                   {"language", sprache},
                   {"terms_url", k.basis + std::string(recht::terms_pfad(sprache))},
                   {"privacy_url", k.basis + std::string(recht::privacy_pfad(sprache))}}};
  if (!verlangt) antwort.body["proof"] = beweis(k, konto);
  return antwort;
}

Antwort annehmen(Kontext& k, const Anfrage& a) {
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  auto konto = std::get<Angemeldet>(wer).konto;
  auto terms = eingabe::text(a.body, "terms_version", 64);
  auto privacy = eingabe::text(a.body, "privacy_version", 64);
  auto sprache = eingabe::text(a.body, "language", 8);
  // Only an explicit yes to both, for exactly the pair in force, counts.
  const auto ja = [&](const char* name) { return a.body.contains(name) && a.body[name] == true; };
  if (!terms || !privacy || !sprache || *terms != recht::TERMS_VERSION || *privacy != recht::PRIVACY_VERSION ||
      (*sprache != "de" && *sprache != "en") || !ja("accept_terms") || !ja("acknowledge_privacy"))
    return fehler(400, "legal_version_or_choice_invalid");
  konto.legal_terms_version = *terms;
  konto.legal_privacy_version = *privacy;
  konto.legal_sprache = *sprache;
  konto.legal_at = k.jetzt();
  if (!k.db->konto_speichern(konto)) return fehler(401, "session_ended");
  return Antwort{200, {{"required", false}, {"proof", beweis(k, konto)}}};
}

}  // namespace

std::vector<Pfad> pfade_recht() {
  return {
      {"GET", "/legal/status", status},
      {"POST", "/legal/accept", annehmen},
  };
}

}  // namespace quorvel::konto
