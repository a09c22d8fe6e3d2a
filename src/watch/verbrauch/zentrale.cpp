#include "watch/verbrauch_zentrale.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "core/gerundet.h"
#include "core/text/utf8_text.h"
#include "watch/verbrauch.h"

namespace quorvel::verbrauch {
namespace {

constexpr std::size_t MINUTEN_HALTEN = static_cast<std::size_t>(MINUTEN_HALTEN_S / 60);
constexpr std::size_t STUNDEN_HALTEN = static_cast<std::size_t>(STUNDEN_HALTEN_S / 3600);
constexpr std::size_t SCHLUPF = 60;

std::int64_t abgerundet(double t, std::int64_t schritt) {
  return static_cast<std::int64_t>(std::floor(t / static_cast<double>(schritt))) * schritt;
}

// A setting or argument as text: null (and false) as the empty text.
std::string als_text_wert(const Json& wert) {
  if (wert.is_string()) return wert.get<std::string>();
  if (wert.is_null() || (wert.is_boolean() && !wert.get<bool>())) return {};
  if (wert.is_number() && wert.get<double>() == 0.0) return {};
  if ((wert.is_array() || wert.is_object()) && wert.empty()) return {};
  return wert.dump();
}

void kappen(std::deque<Json>& liste) {
  while (liste.size() > DIKTATE_MAX) liste.pop_front();
}

}  // namespace

double wanduhr() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t ganzzahl_von(const Json& wert) {
  try {
    if (wert.is_boolean()) return wert.get<bool>() ? 1 : 0;
    if (wert.is_number_integer()) return std::max<std::int64_t>(0, wert.get<std::int64_t>());
    if (wert.is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(wert.get<std::uint64_t>(), INT64_MAX));
    if (wert.is_number()) {
      double d = std::trunc(wert.get<double>());
      if (!std::isfinite(d) || d <= 0) return 0;
      return d >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(d);
    }
    if (wert.is_string()) {
      std::string text(text::strip_utf8(wert.get<std::string>()));
      std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
      if (i == text.size()) return 0;
      for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return 0;
      if (text[0] == '-') return 0;
      return text.size() - i > 18 ? INT64_MAX : std::stoll(text.substr(i));
    }
  } catch (...) {
  }
  return 0;
}

std::string gekuerzt(const Json& wert, std::size_t zeichen) {
  return std::string(text::utf8_prefix(als_text_wert(wert), zeichen));
}

Zentrale::Zentrale(std::optional<std::filesystem::path> pfad, ZentraleOptionen optionen)
    : ram_gesamt_mb(optionen.ram_gesamt_mb), wecker(*platform::system_clock()) {
  if (pfad && !pfad->empty()) _pfad = std::move(pfad);
  _uhr = optionen.uhr ? std::move(optionen.uhr) : Uhr(wanduhr);
  if (_pfad) laden();
}

void Zentrale::melde_zustand(std::string_view zustand) {
  if (zustand == "loading") return;
  const bool aktiv = zustand == "listening" || zustand == "transcribing";
  {
    const std::lock_guard lock(_lock);
    if (aktiv && !_diktat_aktiv.load()) _diktat_spitzen.emplace();
    _diktat_aktiv = aktiv;
  }
  if (aktiv) wecker.setzen();
}

Eimer& Zentrale::eimer_bei(std::map<std::int64_t, Eimer>& store, std::int64_t start) {
  auto it = store.find(start);
  if (it == store.end()) it = store.emplace(start, Eimer(static_cast<double>(start))).first;
  return it->second;
}

void Zentrale::aufnehmen(const Json& werte, const Json& teile, std::optional<double> ts) {
  if (!werte.is_object() && !werte.is_null()) throw std::invalid_argument("werte ist keine Zuordnung");
  if (!teile.is_null() && !teile.is_object()) throw std::invalid_argument("teile ist keine Zuordnung");
  for (const auto& [teil, inneres] : teile.items())
    if (!inneres.is_object()) throw std::invalid_argument("Teil " + teil + " ist keine Zuordnung");
  const double jetzt = ts ? *ts : _uhr();
  Reihe reihe{};
  Json zuordnung = Json::object();
  for (std::size_t i = 0; i < G; ++i) {
    const std::string name(GROESSEN[i]);
    if (werte.is_object() && werte.contains(name)) reihe[i] = zahl(werte[name]);
    if (reihe[i] && *reihe[i] < 0) reihe[i] = 0.0;
    zuordnung[name] = reihe[i] ? Json(*reihe[i]) : Json(nullptr);
  }
  const std::lock_guard lock(_lock);
  const bool diktat = _diktat_aktiv.load();
  _kurz.push_back({jetzt, reihe, diktat});
  while (_kurz.size() > KURZ_MAX) _kurz.pop_front();
  eimer_bei(_minuten, abgerundet(jetzt, 60)).probe(zuordnung, diktat);
  eimer_bei(_stunden, abgerundet(jetzt, 3600)).probe(zuordnung, diktat);
  if (diktat && _diktat_spitzen) {
    for (std::size_t i = 0; i < G; ++i) {
      if (!reihe[i]) continue;
      auto [it, neu] = _diktat_spitzen->try_emplace(std::string(GROESSEN[i]), *reihe[i]);
      if (!neu && *reihe[i] > it->second) it->second = *reihe[i];
    }
  }
  if (!teile.is_null()) _teile = teile;
  aufraeumen(false);
  _geaendert = true;
}

Json Zentrale::diktat_fertig(const Json& warte_s, const Buchung& buchung) {
  const std::string code = buchung.code.is_string() ? buchung.code.get<std::string>() : als_text_wert(buchung.code);
  if (code != "D-000" && code != "D-107") {
    const std::lock_guard lock(_lock);
    _diktat_spitzen.reset();
    return nullptr;
  }
  const auto warte = zahl(warte_s);
  if (!warte || *warte <= 0 || *warte > 3600) return nullptr;
  const auto ton = zahl(buchung.ton_s);
  const double jetzt = buchung.ts ? *buchung.ts : _uhr();
  const std::int64_t neu = ganzzahl_von(buchung.neuversuche);

  const std::lock_guard lock(_lock);
  std::map<std::string, double> spitzen = _diktat_spitzen.value_or(std::map<std::string, double>{});
  _diktat_spitzen.reset();
  Json d = Json::object();
  d["t"] = zahl::gerundet(jetzt, 1);
  d["warte"] = zahl::gerundet(*warte, 2);
  d["ton"] = ton ? Json(zahl::gerundet(std::max(0.0, *ton), 1)) : Json(nullptr);
  d["kalt"] = buchung.kaltstart;
  d["neu"] = neu;
  d["geraet"] = gekuerzt(buchung.geraet, 12);
  d["modell"] = gekuerzt(buchung.modell, 40);
  Json s = Json::object();
  for (std::string_view g : GROESSEN) {
    auto it = spitzen.find(std::string(g));
    if (it != spitzen.end()) s[std::string(g)] = zahl::gerundet(it->second, 2);
  }
  d["spitzen"] = std::move(s);
  _diktate.push_back(d);
  _zwischen.clear();
  kappen(_diktate);
  eimer_bei(_minuten, abgerundet(jetzt, 60)).diktat(*warte);
  eimer_bei(_stunden, abgerundet(jetzt, 3600)).diktat(*warte);
  _geaendert = true;
  return d;
}

void Zentrale::aufraeumen(bool immer) {
  const std::size_t schlupf = immer ? 0 : SCHLUPF;
  for (auto [store, halten] : {std::pair{&_minuten, MINUTEN_HALTEN}, std::pair{&_stunden, STUNDEN_HALTEN}}) {
    if (store->size() <= halten + schlupf) continue;
    while (store->size() > halten) store->erase(store->begin());
  }
}

std::size_t Zentrale::ring_groesse() const {
  const std::lock_guard lock(_lock);
  return _kurz.size();
}
std::size_t Zentrale::minuten_zahl() const {
  const std::lock_guard lock(_lock);
  return _minuten.size();
}
std::size_t Zentrale::stunden_zahl() const {
  const std::lock_guard lock(_lock);
  return _stunden.size();
}
bool Zentrale::geaendert() const {
  const std::lock_guard lock(_lock);
  return _geaendert;
}

}  // namespace quorvel::verbrauch
