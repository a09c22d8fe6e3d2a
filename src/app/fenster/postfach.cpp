#include "app/fenster/postfach.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "account/anfragen.h"
#include "account/meldungen.h"
#include "account/signatur_ring.h"
#include "core/config.h"
#include "core/crypto_store_intern.h"
#include "core/json_text.h"
#include "core/zufall.h"
#include "core/hpke.h"
#include "watch/bild_sicher.h"
#include "watch/umschlag.h"

namespace quorvel::fenster::postfach {
namespace {

// Diagnostic lines of the key fetch: standard output, never the program
// log, never key material.
void ausgabe(const std::string& zeile) {
  static std::mutex sperre;
  std::lock_guard lock(sperre);
  std::fputs((zeile + "\n").c_str(), stdout);
  std::fflush(stdout);
}

Json lies(config::Config* cfg, const char* key, const Json& vorgabe) {
  if (cfg == nullptr) return vorgabe;
  try {
    return cfg->get(key, vorgabe);
  } catch (...) {
    return vorgabe;
  }
}

std::string text(const Json& w) {
  if (w.is_string()) return w.get<std::string>();
  if (w.is_null() || (w.is_boolean() && !w.get<bool>())) return {};
  return w.dump();
}

// A value read "as a number": false and null count as 0; anything else
// that is no number raises.
double zahl(const Json& w) {
  if (w.is_null() || (w.is_boolean() && !w.get<bool>())) return 0.0;
  if (w.is_number()) return w.get<double>();
  if (w.is_string()) return std::stod(w.get<std::string>());
  throw std::invalid_argument("keine Zahl");
}

long long ganz(const Json& w) {
  const double d = zahl(w);
  if (!std::isfinite(d)) throw std::invalid_argument("keine Zahl");
  return static_cast<long long>(d);
}

// The stored key, when its remembered notice still verifies and names it.
std::string gemerkter(config::Config* cfg, const std::string& gespeichert) {
  Json aushang = lies(cfg, KEY_AUSHANG, nullptr);
  if (!aushang.is_object()) return {};
  try {
    if (!aushang_gueltig(aushang, cfg, false)) return {};
  } catch (...) {
    return {};
  }
  if (text(aushang.value("pubkey", Json())) != gespeichert) return {};
  const auto roh = aus_b64(gespeichert);
  return roh && roh->size() == 32 ? *roh : std::string();
}

}  // namespace

std::string b64(const std::string& bytes) {
  return crypto_store::intern::base64(crypto_store::intern::bytes(bytes));
}

std::optional<std::string> aus_b64(const std::string& t) {
  const auto roh = crypto_store::intern::base64_aus(t);
  if (!roh) return std::nullopt;
  return std::string(roh->begin(), roh->end());
}

std::string neue_meldung() { return zufall::uuid4_hex(); }

long long jetzt_s() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string art(const std::exception_ptr& fehler) {
  try {
    if (fehler) std::rethrow_exception(fehler);
  } catch (const bruecke_konto::_SupportSessionChanged&) {
    return "_SupportSessionChanged";
  } catch (const umschlag::UmschlagFehler&) {
    return "UmschlagFehler";
  } catch (const hpke::HpkeFehler&) {
    return "HpkeFehler";
  } catch (const bild_sicher::BildFehler&) {
    return "BildFehler";
  } catch (const std::exception& e) {
    return account::fehlerart(e);
  } catch (...) {
  }
  return "Fehler";
}

void _schicke(const std::vector<std::string>& teile, const Sendung& s) {
  Json liste = Json::array();
  for (const auto& t : teile) liste.push_back(b64(t));
  const Json body{{"u", s.konto}, {"m", s.meldung}, {"teile", std::move(liste)}};
  http::Anfrage anfrage;
  anfrage.methode = "POST";
  anfrage.url = account::_basis() + "/feedback";
  anfrage.kopf = {{"Content-Type", "application/json"},
                  {"User-Agent", "Quorvel-Desktop"},
                  {"Authorization", "Bearer " + s.token}};
  anfrage.body = body.dump(-1, ' ', true);
  anfrage.frist_s = FRIST_S;
  anfrage.gesamt_s = FRIST_S;
  if (s.besitz) bruecke_konto::_support_send_gate(*s.besitz);
  const http::Antwort antwort = http::senden(anfrage);
  if (antwort.status < 200 || antwort.status > 299) throw Abgelehnt(antwort.status, antwort.body);
  if (s.besitz) bruecke_konto::_support_send_gate(*s.besitz);
}

std::string _slug(const Abgelehnt& fehler) noexcept {
  try {
    const Json j = json_text::parse_or_discarded(fehler.body(), {.reject_bom = false});
    if (!j.is_object()) return {};
    const auto it = j.find("code");
    if (it == j.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
  } catch (...) {
    return {};
  }
}

bool aushang_gueltig(Json& aushang, config::Config* cfg, bool mit_ablauf) {
  if (!aushang.is_object()) return false;
  Json nutzlast;
  try {
    const auto sig = aus_b64(text(aushang.value("sig", Json())));
    const auto roh = aus_b64(text(aushang.value("payload", Json())));
    if (!sig || !roh) throw std::invalid_argument("kein Base64");
    const auto* s = reinterpret_cast<const std::uint8_t*>(sig->data());
    const auto* d = reinterpret_cast<const std::uint8_t*>(roh->data());
    if (!signatur_ring::pruefe_signatur({s, sig->size()}, {d, roh->size()})) throw std::runtime_error("nicht signiert");
    nutzlast = json_text::parse(*roh, {.reject_bom = false});
  } catch (const std::exception&) {
    ausgabe("[feedback] Schluesselaushang nicht echt: " + art(std::current_exception()));
    return false;
  }
  // A payload that is no object, or an expiry or epoch that is no number,
  // raises to the caller.
  if (!nutzlast.is_object()) throw std::invalid_argument("Aushang ist kein Objekt");
  if (text(nutzlast.value("purpose", Json())) != ZWECK) {
    ausgabe("[feedback] Aushang mit falschem Zweck");
    return false;
  }
  if (mit_ablauf && zahl(nutzlast.value("exp", Json())) < static_cast<double>(jetzt_s())) {
    ausgabe("[feedback] Aushang abgelaufen");
    return false;
  }
  const long long epoch = ganz(nutzlast.value("epoch", Json()));
  const long long bekannt = ganz(lies(cfg, KEY_EPOCH, 0));
  if (epoch < bekannt) {
    ausgabe("[feedback] Aushang aelter als bekannt (" + std::to_string(epoch) + " < " + std::to_string(bekannt) + ")");
    return false;
  }
  aushang["pubkey"] = text(nutzlast.value("pubkey", Json()));
  aushang["epoch"] = epoch;
  return true;
}

std::string schluessel(config::Config* cfg) {
  const std::string gespeichert = text(lies(cfg, KEY, ""));
  const double seit = zahl(lies(cfg, KEY_AT, 0));
  if (!gespeichert.empty() && static_cast<double>(jetzt_s()) - seit < static_cast<double>(SCHLUESSEL_FRIST_S)) {
    const std::string k = gemerkter(cfg, gespeichert);
    if (!k.empty()) return k;
  }
  Json aushang;
  try {
    http::Anfrage anfrage;
    anfrage.url = account::_basis() + "/feedback/key";
    anfrage.kopf = {{"User-Agent", "Quorvel-Desktop"}};
    anfrage.frist_s = FRIST_S;
    anfrage.gesamt_s = FRIST_S;
    const http::Antwort antwort = http::senden(anfrage);
    if (antwort.status < 200 || antwort.status > 299) throw http::HttpFehler(antwort.status, "HTTP");
    aushang = json_text::parse(antwort.body, {.reject_bom = false});
  } catch (const http::HttpFehler& f) {
    if (f.status() == 503) {
      ausgabe("[feedback] Briefkasten abgeschaltet oder nicht eingerichtet");
      return {};
    }
    ausgabe("[feedback] Schluessel nicht abrufbar: HTTP " + std::to_string(f.status()));
    return gespeichert.empty() ? std::string() : gemerkter(cfg, gespeichert);
  } catch (...) {
    ausgabe("[feedback] Schluessel nicht abrufbar: " + art(std::current_exception()));
    return gespeichert.empty() ? std::string() : gemerkter(cfg, gespeichert);
  }
  if (!aushang_gueltig(aushang, cfg)) return {};
  const std::string pubkey = text(aushang.value("pubkey", Json()));
  const auto roh = aus_b64(pubkey);
  if (!roh || roh->size() != 32) return {};
  if (cfg != nullptr) {
    try {
      auto txn = cfg->transaction();
      cfg->set(KEY, pubkey);
      cfg->set(KEY_AT, jetzt_s());
      cfg->set(KEY_EPOCH, aushang.value("epoch", Json(0)));
      cfg->set(KEY_AUSHANG, Json{{"payload", text(aushang.value("payload", Json()))},
                                 {"sig", text(aushang.value("sig", Json()))}});
      (void)cfg->save();
    } catch (...) {
      // Not remembered: the next send asks again.
    }
  }
  return *roh;
}

}  // namespace quorvel::fenster::postfach
