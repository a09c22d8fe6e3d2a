// The feedback mailbox: the signed notice of its public key, and sealed
// feedback parts, each opened to check that it is whole and bound to the
// sending account and message. The parts are kept as they came, sealed;
// nothing of their content is logged.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "konto/dienst_intern.h"
#include "konto/krypto.h"
#include "konto/schluesselring.h"
#include "konto/token.h"

namespace quorvel::konto {

namespace {

using nlohmann::json;

constexpr const char* ZWECK = "feedback-key";
constexpr const char* AUSHANG_ZWECK = "fbkey";
// The notice holds a week; clients keep a key that long.
constexpr int64_t HINWEIS_S = 7 * 86400;
constexpr std::size_t TEILE_MAX = 8;
// Messages per account and hour.
constexpr int64_t MELDUNGEN_PRO_STUNDE = 30;
// One part as text: the Base64 of the largest envelope.
constexpr std::size_t TEIL_TEXT_MAX = (UMSCHLAG_MAX + 2) / 3 * 4;
// A whole message: its parts (a diagnostic package or screenshots among
// them) and room for the two identifiers and the JSON around them.
constexpr std::size_t KOERPER_MAX = TEILE_MAX * (TEIL_TEXT_MAX + 8) + 4096;

bool kennung_ok(const json& k) {
  if (!k.is_string()) return false;
  const auto& s = k.get_ref<const std::string&>();
  return !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

Antwort schluessel(Kontext& k, const Anfrage&) {
  const std::string pk = k.postfach.oeffentlich();
  const int64_t bis = k.jetzt() + HINWEIS_S;
  // The desktop program's form beside the token: the payload's bytes and
  // the signature over them, each as Base64.
  const std::string aushang =
      json{{"purpose", AUSHANG_ZWECK}, {"pubkey", krypto::base64(pk)}, {"epoch", k.postfach.epoch()}, {"exp", bis}}
          .dump();
  return Antwort{200, {{"notice", token_signieren(k.ring, {{"purpose", ZWECK},
                                                           {"key", krypto::base64(pk)},
                                                           {"epoch", k.postfach.epoch()},
                                                           {"exp", bis}})},
                       {"payload", krypto::base64(aushang)},
                       {"sig", krypto::base64(k.ring.signieren(aushang))}}};
}

Antwort einwerfen(Kontext& k, const Anfrage& a) {
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& [konto, sitzung] = std::get<Angemeldet>(wer);
  const auto u = a.body.find("u");
  const auto m = a.body.find("m");
  const auto teile = a.body.find("teile");
  if (u == a.body.end() || m == a.body.end() || teile == a.body.end() || !kennung_ok(*u) || !kennung_ok(*m) ||
      !teile->is_array() || teile->empty())
    return fehler(400, "feedback_invalid");
  // Another account's name on the parts: refused before anything is opened.
  if (*u != konto.id) return fehler(403, "feedback_foreign");
  if (teile->size() > TEILE_MAX) return fehler(413, "too_much_data");
  std::vector<std::string> roh;
  for (const auto& t : *teile) {
    if (!t.is_string()) return fehler(400, "feedback_invalid");
    if (t.get_ref<const std::string&>().size() > TEIL_TEXT_MAX) return fehler(413, "too_much_data");
    auto bytes = krypto::base64_aus(t.get<std::string>());
    if (!bytes) return fehler(400, "feedback_invalid");
    if (bytes->size() > UMSCHLAG_MAX) return fehler(413, "too_much_data");
    if (!k.postfach.oeffnen(*bytes, konto.id, m->get<std::string>())) return fehler(400, "envelope_invalid");
    roh.push_back(std::move(*bytes));
  }
  if (auto d = drossel(k, "feedback:" + konto.id, MELDUNGEN_PRO_STUNDE, 3600)) return *d;
  json satz{{"m", *m}, {"teile", *teile}};
  k.db->bericht_ablegen(sitzung.id, "feedback", satz.dump(), k.jetzt());
  return Antwort{200, {{"ok", true}}};
}

}  // namespace

std::vector<Pfad> pfade_feedback() {
  return {
      {"GET", "/feedback/key", schluessel},
      {"POST", "/feedback", einwerfen, KOERPER_MAX},
  };
}

}  // namespace quorvel::konto
