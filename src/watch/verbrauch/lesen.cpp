#include <algorithm>
#include <vector>

#include "watch/verbrauch_zentrale.h"

namespace quorvel::verbrauch {
namespace {

Json wert_oder_null(std::optional<double> z) { return z ? Json(*z) : Json(nullptr); }

std::optional<double> eintrag(const Json& objekt, std::string_view name) {
  if (!objekt.is_object()) return std::nullopt;
  auto it = objekt.find(std::string(name));
  return it == objekt.end() ? std::nullopt : zahl(*it);
}

}  // namespace

std::string grund_von(const Json& d) {
  auto feld = [&](const char* name) -> Json { return d.is_object() && d.contains(name) ? d[name] : Json(nullptr); };
  if (feld("kalt") == Json(true)) return "kalt";
  if (ganzzahl_von(feld("neu")) > 0) return "neu";
  if (auto ton = zahl(feld("ton")); ton && *ton >= LANG_AB_S) return "lang";
  if (gekuerzt(feld("geraet"), 64) == "cpu") return "cpu";
  return {};
}

Json Zentrale::jetzt() const {
  std::vector<RingEintrag> neueste;
  Json teile;
  std::vector<double> warten;
  bool aktiv = false;
  std::size_t anzahl = 0;
  {
    const std::lock_guard lock(_lock);
    const std::size_t ab = _kurz.size() > 3 ? _kurz.size() - 3 : 0;
    neueste.assign(_kurz.begin() + static_cast<std::ptrdiff_t>(ab), _kurz.end());
    teile = _teile;
    const std::size_t von = _diktate.size() > 20 ? _diktate.size() - 20 : 0;
    for (std::size_t i = von; i < _diktate.size(); ++i)
      if (auto w = eintrag(_diktate[i], "warte")) warten.push_back(*w);
    aktiv = _diktat_aktiv.load();
    anzahl = _diktate.size();
  }
  std::array<std::optional<double>, ALLE_GROESSEN.size()> werte{};
  if (!neueste.empty()) {
    const RingEintrag& letzter = neueste.back();
    if (_uhr() - letzter.t <= 2 * KURZ_LUECKE_S) {
      for (std::size_t i = 0; i < G; ++i) {
        if (std::find(ANTEIL_GROESSEN.begin(), ANTEIL_GROESSEN.end(), GROESSEN[i]) == ANTEIL_GROESSEN.end()) {
          werte[i] = letzter.werte[i];
          continue;
        }
        double summe = 0.0;
        int n = 0;
        for (const RingEintrag& e : neueste) {
          if (!e.werte[i] || letzter.t - e.t > 5.0) continue;
          summe += *e.werte[i];
          ++n;
        }
        if (n) werte[i] = summe / n;
      }
    }
  }
  werte[G] = median(warten);
  Json w = Json::object();
  Json a = Json::object();
  for (std::size_t i = 0; i < ALLE_GROESSEN.size(); ++i) {
    const std::string name(ALLE_GROESSEN[i]);
    w[name] = wert_oder_null(werte[i]);
    a[name] = ampel(name, werte[i], ram_gesamt_mb);
  }
  Json ergebnis = Json::object();
  ergebnis["werte"] = std::move(w);
  ergebnis["ampel"] = std::move(a);
  ergebnis["teile"] = teile.is_object() ? std::move(teile) : Json::object();
  ergebnis["diktatAktiv"] = aktiv;
  ergebnis["ramGesamtMb"] = wert_oder_null(ram_gesamt_mb);
  ergebnis["diktate"] = anzahl;
  return ergebnis;
}

Json Zentrale::diktate(std::optional<long long> n) const {
  std::vector<Json> kopie;
  {
    const std::lock_guard lock(_lock);
    kopie.assign(_diktate.rbegin(), _diktate.rend());
  }
  if (n) kopie.resize(std::min<std::size_t>(kopie.size(), static_cast<std::size_t>(std::max(0LL, *n))));
  Json liste = Json::array();
  for (Json& e : kopie) {
    if (!e.contains("spitzen") || !e["spitzen"].is_object()) e["spitzen"] = Json::object();
    const std::string stufe = ampel(WARTE, eintrag(e, "warte"));
    e["ampel"] = stufe;
    e["grund"] = (stufe == GELB || stufe == ROT) ? grund_von(e) : std::string();
    Json stufen = Json::object();
    for (std::string_view g : GROESSEN) stufen[std::string(g)] = ampel(g, eintrag(e["spitzen"], g), ram_gesamt_mb);
    e["ampelSpitzen"] = std::move(stufen);
    liste.push_back(std::move(e));
  }
  return liste;
}

}  // namespace quorvel::verbrauch
