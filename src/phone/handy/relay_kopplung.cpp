#include "phone/handy/relay_kopplung.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>

#include "core/json_text.h"
#include "core/logging.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "phone/handy/krypto.h"
#include "phone/mailbox/wahrheit.h"

namespace quorvel::handy::relay {
namespace {

using briefkasten::AnmeldungAbgelaufen;
using briefkasten::BriefkastenFehler;
using Json = nlohmann::ordered_json;

logging::Channel& log() { return logging::get("quorvel.handy"); }

[[noreturn]] void status_fehler(const char* was, int status) {
  throw BriefkastenFehler(std::string("Relay: ") + was + " HTTP " + std::to_string(status));
}

std::string lese_aus(const Json& geheim) {
  if (!geheim.is_object() || !geheim.contains("lese") || !geheim["lese"].is_string())
    throw std::invalid_argument("Relay: Geheimnis ohne lese");
  return geheim["lese"].get<std::string>();
}

double wanduhr() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool unsichtbar(char32_t c) {
  if (c == U' ') return false;
  static constexpr std::string_view WEG[] = {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp", "Zs"};
  const auto kat = text::general_category(c);
  for (auto w : WEG)
    if (kat == w) return true;
  return false;
}

}  // namespace

std::string saeubern(const Json* wert, std::size_t max, bool klein, std::string_view ersatz) {
  std::string roh;
  if (wert && briefkasten::wahr(*wert)) roh = wert->is_string() ? wert->get<std::string>() : wert->dump();
  std::u32string t;
  for (char32_t c : text::from_utf8(roh))
    if (!unsichtbar(c)) t.push_back(c);
  const auto anfang = t.find_first_not_of(U' ');
  t = anfang == std::u32string::npos ? std::u32string() : t.substr(anfang, t.find_last_not_of(U' ') - anfang + 1);
  if (klein) t = text::lower(t);
  if (t.size() > max) t.resize(max);
  return t.empty() ? std::string(ersatz) : text::to_utf8(t);
}

RelayKopplung::RelayKopplung(std::string url, schluessel::PcSchluessel pc, std::string pc_name,
                             token::TokenVerwaltung& tokens, geraete::Geraeteliste& geraete, const Json& geheim,
                             Optionen optionen)
    : b_(std::move(url), pc.pc_id, lese_aus(geheim), optionen.anfrage),
      pc_(std::move(pc)),
      pc_name_(std::move(pc_name)),
      tokens_(tokens),
      geraete_(geraete),
      o_(std::move(optionen)) {}

RelayKopplung::~RelayKopplung() {
  std::lock_guard s(start_);
  faden_.request_stop();
}

double RelayKopplung::jetzt() const { return o_.uhr ? o_.uhr() : wanduhr(); }

void RelayKopplung::token_anmelden(const std::string& token, double bis) {
  b_.anlegen();
  const std::string h = token_hash(token);
  const Json body{{"token_hash", h}};
  const int status = b_.senden("POST", "token", &body).first;
  if (status != 200) status_fehler("Token", status);
  {
    std::lock_guard l(lock_);
    offen_[h] = {token, bis};
  }
  starte_faden();
}

void RelayKopplung::starte_faden() {
  std::lock_guard s(start_);
  std::jthread alt;
  {
    std::lock_guard l(lock_);
    if (laeuft_ && !faden_.get_stop_token().stop_requested()) return;
    alt = std::move(faden_);
  }
  // A thread that was asked to stop ends its request at once; waiting for
  // it keeps two polling threads from ever running side by side.
  if (alt.joinable()) {
    alt.request_stop();
    alt.join();
  }
  std::lock_guard l(lock_);
  laeuft_ = true;
  faden_ = std::jthread([this](std::stop_token stop) { lauf(std::move(stop)); });
}

void RelayKopplung::stop(double warte) {
  std::unique_lock l(lock_);
  if (!faden_.joinable()) return;
  faden_.request_stop();
  if (faden_.get_id() == std::this_thread::get_id()) return;
  ende_.wait_for(l, std::chrono::duration<double>(warte), [this] { return !laeuft_; });
}

void RelayKopplung::aufraeumen() {
  const double t = jetzt();
  std::erase_if(offen_, [t](const auto& e) { return e.second.second <= t; });
}

std::size_t RelayKopplung::offene_tokens() {
  std::lock_guard l(lock_);
  aufraeumen();
  return offen_.size();
}

void RelayKopplung::lauf(std::stop_token stop) {
  const auto abbrechen = [&stop] { return stop.stop_requested(); };
  const auto ende = [this] {
    std::lock_guard l(lock_);
    laeuft_ = false;
    ende_.notify_all();
  };
  for (;;) {
    {
      // The end is decided under the lock that token_anmelden registers
      // under: a token that arrives now finds no running thread and starts
      // one.
      std::lock_guard l(lock_);
      aufraeumen();
      if (stop.stop_requested() || offen_.empty()) {
        laeuft_ = false;
        ende_.notify_all();
        return;
      }
    }
    try {
      einmal(abbrechen);
    } catch (const AnmeldungAbgelaufen&) {
      log().warning("Relay: PC-Schluessel abgelehnt");
      return ende();
    } catch (const BriefkastenFehler& e) {
      if (stop.stop_requested()) return ende();
      log().info("Relay koppeln: {}", e.what());
    } catch (const std::exception& e) {
      log().log(logging::Level::Error, "Relay koppeln: Durchgang fehlgeschlagen", e.what());
    }
    std::unique_lock l(lock_);
    pause_.wait_for(l, stop, std::chrono::duration<double>(o_.intervall), [] { return false; });
  }
}

int RelayKopplung::einmal() { return einmal({}); }

int RelayKopplung::einmal(const std::function<bool()>& abbrechen) {
  const auto [status, body] = b_.senden("GET", "koppelanfragen", nullptr, briefkasten::netz::MAX_BYTES, abbrechen);
  if (status != 200) status_fehler("Anfragen", status);
  const auto unerwartet = [] { return BriefkastenFehler("Relay: unerwartete Antwort"); };
  if (!krypto::ist_utf8(body)) throw unerwartet();
  const Json j = json_text::parse_or_discarded(body);
  if (j.is_discarded() || !j.is_object() || !j.contains("anfragen")) throw unerwartet();
  const Json& anfragen = j["anfragen"];
  if (!anfragen.is_array()) return 0;
  int neu = 0;
  for (const Json& a : anfragen) {
    try {
      if (bearbeite(a, abbrechen)) ++neu;
    } catch (const BriefkastenFehler&) {
      throw;
    } catch (const std::exception& e) {
      log().log(logging::Level::Error, "Relay koppeln: Anfrage abgelehnt", e.what());
    }
  }
  return neu;
}

bool RelayKopplung::bearbeite(const Json& a, const std::function<bool()>& abbrechen) {
  if (!a.is_object()) throw std::invalid_argument("Anfrage ist kein Objekt");
  std::string h;
  if (a.contains("token_hash")) h = a["token_hash"].is_string() ? a["token_hash"].get<std::string>() : a["token_hash"].dump();
  std::string token;
  {
    std::lock_guard l(lock_);
    const auto it = offen_.find(h);
    if (it == offen_.end()) return false;
    token = it->second.first;
    offen_.erase(it);
  }
  if (!tokens_.verbrauche(token)) return false;
  if (!a.contains("geraet_pub")) throw std::invalid_argument("geraet_pub fehlt");
  const auto geraet_pub = schluessel::b64u_zurueck(a["geraet_pub"].is_string() ? a["geraet_pub"].get<std::string>() : a["geraet_pub"].dump(), 32);
  const auto feld = [&a](const char* name) { return a.contains(name) ? &a[name] : nullptr; };
  const std::string name = saeubern(feld("name"), 80, false, "iPhone");
  const std::string system = saeubern(feld("system"), 20, true, "ios");
  const auto k = schluessel::leite_k(pc_.priv, geraet_pub, token);
  const auto g = geraete_.fuege_hinzu(name, system, k);
  // A phone whose drop key the relay did not take, for whatever reason, is
  // unpaired again before it could get an answer: it would otherwise count
  // among the paired phones without ever being able to deliver.
  const Json freigabe{{"einwurf_hash", einwurf_hash(schluessel::leite_einwurf(k))}};
  int status = 0;
  try {
    status = b_.senden("POST", "geraet", &freigabe, briefkasten::netz::MAX_BYTES, abbrechen).first;
  } catch (...) {
    geraete_.entkoppeln(g->geraet_id);
    throw;
  }
  if (status != 200) {
    geraete_.entkoppeln(g->geraet_id);
    status_fehler("Freigabe", status);
  }
  const Json antwort{{"geraet_id", g->geraet_id},
                     {"pc_name", pc_name_},
                     {"beweis", schluessel::b64u(schluessel::beweis(k, g->geraet_id))}};
  status = b_.senden("POST", "antwort/" + h, &antwort, briefkasten::netz::MAX_BYTES, abbrechen).first;
  if (status != 200) status_fehler("Antwort", status);
  if (o_.bei_gekoppelt) {
    try {
      o_.bei_gekoppelt(*g);
    } catch (const std::exception& e) {
      log().log(logging::Level::Error, "Relay koppeln: bei_gekoppelt", e.what());
    } catch (...) {
      log().log(logging::Level::Error, "Relay koppeln: bei_gekoppelt");
    }
  }
  return true;
}

void RelayKopplung::sperre(std::string_view k) {
  const Json body{{"einwurf_hash", einwurf_hash(schluessel::leite_einwurf(k))}};
  try {
    b_.senden("DELETE", "geraet", &body);
  } catch (const BriefkastenFehler&) {
    log().info("Relay: Sperre nicht erreichbar");
  }
}

}  // namespace quorvel::handy::relay
