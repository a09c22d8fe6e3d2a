#include "records/stats_abgleich.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/stats.h"
#include "records/stats_intern.h"

namespace quorvel::stats::abgleich {

namespace {

Json anteil_json(long long w, long long d, double s) { return Json{{"w", w}, {"d", d}, {"s", s}}; }

const Json* feld(const Json& satz, const char* name) {
  const auto it = satz.find(name);
  return it == satz.end() ? nullptr : &*it;
}

}  // namespace

Json _geraete_anteile(const Json& tag) {
  Json anteile = Json::object();
  const Json* g = tag.is_object() ? feld(tag, "g") : nullptr;
  if (g && g->is_object() && !g->empty()) {
    for (const auto& [geraet, anteil] : g->items()) {
      if (anteil.is_object()) anteile[geraet] = anteil;
    }
    return anteile;
  }
  anteile[std::string(UNBEKANNT)] =
      anteil_json(intern::ganz_feld(tag, "w"), intern::ganz_feld(tag, "d"), intern::reell_feld(tag, "s"));
  return anteile;
}

Json merge_stats(const Json& lokal, const Json& server) {
  // Day keys are dates as text: text order is date order.
  std::map<std::string, Json> tage;
  std::map<std::string, std::vector<Json>> fassungen;
  std::map<std::string, std::set<std::string>> listen;
  std::map<std::string, bool> aktiv;
  std::map<std::string, double> originalzeiten;

  // Either side may bring a record whose day sum cannot be formed (the
  // server's is another program's work); such records take no part.
  const Json server_lesbar = nur_lesbare_tage(server, "Abgleich Server", tag_summierbar);
  const Json lokal_lesbar = nur_lesbare_tage(lokal, "Abgleich lokal", tag_summierbar);
  for (const Json* quelle : {&server_lesbar, &lokal_lesbar}) {
    for (const auto& [tag, satz] : quelle->items()) {
      fassungen[tag].push_back(satz);
      for (const auto& geraet : _geraeteliste(satz)) listen[tag].insert(geraet);
      Json& ziel = tage.try_emplace(tag, Json::object()).first->second;
      if (const Json* a = feld(satz, "a")) {
        const bool wahr = a->is_boolean() && a->get<bool>();
        aktiv[tag] = aktiv[tag] || wahr;
      }
      if (const Json* a = feld(satz, "a"); a && a->is_boolean() && a->get<bool>()) {
        const Json* zeit = feld(satz, "activity_at");
        if (const auto original = zeit ? activity_at_value(*zeit) : std::nullopt) {
          const auto it = originalzeiten.find(tag);
          originalzeiten[tag] = it == originalzeiten.end() ? *original : std::min(it->second, *original);
        }
      }
      const Json anteile = _geraete_anteile(satz);
      for (const auto& [geraet, anteil] : anteile.items()) {
        const auto vorhanden = ziel.find(geraet);
        if (vorhanden != ziel.end() && vorhanden->is_object()) {
          // Each figure on its own: one version may have more words, the
          // other more seconds.
          *vorhanden = anteil_json(std::max(intern::ganz_feld(*vorhanden, "w"), intern::ganz_feld(anteil, "w")),
                                   std::max(intern::ganz_feld(*vorhanden, "d"), intern::ganz_feld(anteil, "d")),
                                   std::max(intern::reell_feld(*vorhanden, "s"), intern::reell_feld(anteil, "s")));
        } else {
          ziel[geraet] = anteil_json(intern::ganz_feld(anteil, "w"), intern::ganz_feld(anteil, "d"),
                                     intern::reell_feld(anteil, "s"));
        }
      }
    }
  }

  Json ergebnis = Json::object();
  for (auto& [tag, geraete] : tage) {
    Json satz = Json::object();
    satz["g"] = std::move(geraete);
    if (const auto it = listen.find(tag); it != listen.end()) {
      satz["k"] = Json(std::vector<std::string>(it->second.begin(), it->second.end()));
    }
    std::vector<const Json*> versionen;
    for (const Json& f : fassungen[tag]) versionen.push_back(&f);
    const Werte werte = _angehoben(tagessumme(satz), tagesboden(versionen));
    satz["w"] = werte.w;
    satz["d"] = werte.d;
    satz["s"] = werte.s;
    if (const auto a = aktiv.find(tag); a != aktiv.end()) {
      satz["a"] = a->second;
      if (const auto zeit = originalzeiten.find(tag); a->second && zeit != originalzeiten.end()) {
        satz["activity_at"] = zeit->second;
      }
    }
    ergebnis[tag] = std::move(satz);
  }
  return ergebnis;
}

Json merge_stats_bundle(const Json& lokal, const Json& server, std::optional<double> jetzt) {
  const auto tage = [](const Json& satz) -> Json {
    if (!satz.is_object()) return Json::object();
    const Json* d = feld(satz, "days");
    return d && d->is_object() ? *d : Json::object();
  };
  return Json{{"days", verdichte(merge_stats(tage(lokal), tage(server)), jetzt)}};
}

}  // namespace quorvel::stats::abgleich
