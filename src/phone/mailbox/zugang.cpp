#include "phone/mailbox/zugang.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "core/file_ops.h"
#include "core/json_text.h"
#include "phone/handy/krypto.h"
#include "phone/handy/schluessel.h"
#include "phone/mailbox/wahrheit.h"

namespace quorvel::handy::briefkasten {
namespace fs = std::filesystem;
namespace {

using Json = Zugang::Json;

double wanduhr() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void warte(const ZugangOptionen& o, double sekunden) {
  if (o.schlafen) {
    o.schlafen(sekunden);
  } else {
    std::this_thread::sleep_for(std::chrono::duration<double>(sekunden));
  }
}

// A file a scanner holds open for a moment is refused for access: six
// attempts with growing pauses, any other error at once.
std::error_code lies(const fs::path& pfad, std::string& inhalt, const ZugangOptionen& o) {
  for (int versuch = 1;; ++versuch) {
    const std::error_code ec = file_ops::read(pfad, inhalt);
    if (!ec || ec != std::errc::permission_denied || versuch == 6) return ec;
    warte(o, 0.05 * versuch);
  }
}

std::optional<Json> als_objekt(const std::string& text) {
  if (!krypto::ist_utf8(text)) return std::nullopt;
  Json j = json_text::parse_or_discarded(text);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

const Json& feld(const Json& j, const char* name) {
  static const Json NICHTS;
  const auto it = j.find(name);
  return it == j.end() ? NICHTS : *it;
}

std::string text_von(const Json& v) {
  if (!wahr(v)) return {};
  return v.is_string() ? v.get<std::string>() : v.dump();
}

double zahl_von(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    try {
      std::size_t ende = 0;
      const double d = std::stod(v.get<std::string>(), &ende);
      if (ende == v.get<std::string>().size()) return d;
    } catch (const std::exception&) {
    }
  }
  return 0.0;
}

std::int64_t ganzzahl_von(const Json& v) {
  const double d = zahl_von(v);
  return std::isfinite(d) ? static_cast<std::int64_t>(std::trunc(d)) : 0;
}

}  // namespace

Zugang::Zugang(const fs::path& basis, ZugangOptionen optionen)
    : ordner(schluessel::handy_ordner(basis)),
      state_pfad_(ordner / optionen.state_datei),
      geheim_pfad_(ordner / optionen.geheim_datei),
      optionen_(std::move(optionen)) {
  if (!optionen_.uhr) optionen_.uhr = wanduhr;
  std::string inhalt;
  if (!lies(state_pfad_, inhalt, optionen_)) {
    if (auto j = als_objekt(inhalt)) state_ = std::move(*j);
  }
}

Json Zugang::lesen() const {
  std::lock_guard l(daten_lock_);
  return state_;
}

void Zugang::aendern(const std::function<void(Json&)>& aenderung) {
  std::lock_guard l(daten_lock_);
  aenderung(state_);
}

void Zugang::speichern() {
  schluessel::schreibe_atomar(state_pfad_, json_text::dump(lesen(), {.indent = 1, .ensure_ascii = false}),
                              {.schlafen = optionen_.schlafen});
}

void Zugang::schreibe_geheim(const Json& geheim) {
  const std::string blob = schluessel::schuetzen(json_text::dump(geheim));
  schluessel::schreibe_atomar(geheim_pfad_, blob, {.schlafen = optionen_.schlafen});
}

std::string Zugang::text() const { return "Zugang(anbieter='" + anbieter() + "')"; }

std::string Zugang::anbieter() const { return text_von(feld(lesen(), "anbieter")); }
bool Zugang::abgelaufen() const { return wahr(feld(lesen(), "abgelaufen")); }
double Zugang::verbunden_seit() const { return zahl_von(feld(lesen(), "seit")); }
bool Zugang::ordner_ok() const { return wahr(feld(lesen(), "ordner_ok")); }

bool Zugang::ist_verbunden() const {
  std::error_code ec;
  return !anbieter().empty() && fs::exists(geheim_pfad_, ec);
}

bool Zugang::konto_pruefen() const {
  if (!ist_verbunden()) return false;
  const Json s = lesen();
  if (wahr(feld(s, "ordner_ok"))) return false;
  if (ganzzahl_von(feld(s, "ordner_fehlt_zaehler")) < 3) return false;
  return optionen_.uhr() - zahl_von(feld(s, "seit")) >= 120.0;
}

Json Zugang::wunsch() const {
  const Json s = lesen();
  const Json& w = feld(s, "wunsch");
  return w.is_object() ? w : Json::object();
}

void Zugang::speichere(const std::string& anbieter, const Json& geheim) {
  std::lock_guard l(lock_);
  schreibe_geheim(geheim);
  const double jetzt = optionen_.uhr();
  aendern([&](Json& s) {
    s["anbieter"] = anbieter;
    s["abgelaufen"] = false;
    s["seit"] = jetzt;
    s["ordner_ok"] = false;
    s["ordner_fehlt_zaehler"] = 0;
  });
  speichern();
  ++version_;
}

std::optional<Json> Zugang::geheim() {
  std::lock_guard l(lock_);
  std::string blob;
  if (lies(geheim_pfad_, blob, optionen_)) return std::nullopt;
  try {
    return als_objekt(schluessel::entschuetzen(blob));
  } catch (const schluessel::SchluesselFehler&) {
    return std::nullopt;
  }
}

void Zugang::aktualisiere_geheim(const Json& felder) {
  std::lock_guard l(lock_);
  auto record = geheim();
  if (!record) return;
  for (const auto& [name, wert] : felder.items()) (*record)[name] = wert;
  schreibe_geheim(*record);
}

void Zugang::trenne() {
  std::lock_guard l(lock_);
  std::error_code ec;
  fs::remove(geheim_pfad_, ec);
  aendern([](Json& s) {
    for (const char* name : {"anbieter", "abgelaufen", "seit", "ordner_ok", "ordner_fehlt_zaehler"}) s.erase(name);
  });
  speichern();
  ++version_;
}

bool Zugang::markiere_abgelaufen(bool wert) {
  std::lock_guard l(lock_);
  if (abgelaufen() == wert) return false;
  aendern([&](Json& s) { s["abgelaufen"] = wert; });
  speichern();
  return true;
}

bool Zugang::ordner_gemeldet(bool vorhanden) {
  std::lock_guard l(lock_);
  const bool vorher = konto_pruefen();
  aendern([&](Json& s) {
    if (vorhanden) {
      s["ordner_ok"] = true;
      s["ordner_fehlt_zaehler"] = 0;
    } else {
      s["ordner_fehlt_zaehler"] = ganzzahl_von(feld(s, "ordner_fehlt_zaehler")) + 1;
    }
  });
  speichern();
  return konto_pruefen() != vorher;
}

bool Zugang::setze_wunsch(const std::string& geraet_id, const std::string& anbieter, const std::string& konto,
                          std::int64_t erstellt, const std::string& server) {
  std::lock_guard l(lock_);
  const Json alt = wunsch();
  if (!alt.empty() && ganzzahl_von(feld(alt, "erstellt")) >= erstellt) return false;
  Json neu;
  neu["anbieter"] = anbieter;
  neu["konto"] = konto;
  neu["server"] = server;
  neu["erstellt"] = erstellt;
  neu["geraet_id"] = geraet_id;
  const auto alt_text = [&](const char* name) { return text_von(feld(alt, name)); };
  const bool gleich = alt_text("anbieter") == anbieter && alt_text("konto") == konto && alt_text("server") == server;
  const bool anderer_anbieter = alt_text("anbieter") != anbieter;
  aendern([&](Json& s) {
    s["wunsch"] = neu;
    if (!gleich && anderer_anbieter) {
      s["ordner_ok"] = false;
      s["ordner_fehlt_zaehler"] = 0;
    }
  });
  speichern();
  return !gleich;
}

}  // namespace quorvel::handy::briefkasten
