#include "ui/startseite/werkzeug_dock.h"

#include <algorithm>
#include <set>

#include "core/text/utf8_text.h"
#include "ui/startseite/anordnung/anordnung.h"

namespace quorvel::startseite::werkzeug_dock {
namespace {

bool enthaelt(const Liste& liste, const std::string& art) {
  return std::find(liste.begin(), liste.end(), art) != liste.end();
}

}  // namespace

DockFehler::DockFehler(std::string grund, const std::string& meldung)
    : std::invalid_argument(meldung.empty() ? grund : meldung), grund_(std::move(grund)) {}

namespace intern {

Liste _arten(const Json& werte) {
  Liste arten;
  if (!werte.is_array()) return arten;
  for (const Json& w : werte) {
    if (!w.is_string()) continue;
    const std::string& art = w.get_ref<const std::string&>();
    if (text::strip_utf8(art).empty() || enthaelt(arten, art)) continue;
    arten.push_back(art);
  }
  return arten;
}

Json _setzen(const Json& daten, const Liste& liste) {
  Json neu = daten.is_object() ? daten : Json::object();
  const std::string schluessel(SCHLUESSEL);
  Json dock = neu.contains(schluessel) && neu[schluessel].is_object() ? neu[schluessel] : Json::object();
  dock["liste"] = liste;
  neu[schluessel] = std::move(dock);
  return neu;
}

}  // namespace intern

std::optional<Liste> gespeichert(const Json& daten) {
  const std::string schluessel(SCHLUESSEL);
  if (!daten.is_object() || !daten.contains(schluessel)) return std::nullopt;
  const Json& dock = daten[schluessel];
  if (!dock.is_object() || !dock.contains("liste") || !dock["liste"].is_array()) return std::nullopt;
  return intern::_arten(dock["liste"]);
}

Liste angeheftet(const Json& daten, const Json& verfuegbar) {
  const Liste angeboten = intern::_arten(verfuegbar);
  const std::set<std::string> da(angeboten.begin(), angeboten.end());
  Liste gezeigt;
  for (const std::string& art : gespeichert(daten).value_or(STANDARD)) {
    if (gezeigt.size() == HOECHSTENS) break;
    if (da.count(art) != 0) gezeigt.push_back(art);
  }
  return gezeigt;
}

Json anheften(const Json& daten, const Json& art, const Json& verfuegbar) {
  const Liste angeboten = intern::_arten(verfuegbar);
  if (!art.is_string() || !enthaelt(angeboten, art.get<std::string>())) {
    throw DockFehler("unbekannt", "Werkzeug nicht verfügbar: " + anordnung::zitiert(art));
  }
  Liste gezeigt = angeheftet(daten, verfuegbar);
  const std::string& neu = art.get_ref<const std::string&>();
  if (enthaelt(gezeigt, neu)) return intern::_setzen(daten, gezeigt);
  if (gezeigt.size() >= HOECHSTENS) {
    throw DockFehler("voll", "höchstens " + std::to_string(HOECHSTENS) + " Werkzeuge");
  }
  gezeigt.push_back(neu);
  return intern::_setzen(daten, gezeigt);
}

Json loesen(const Json& daten, const Json& art, const Json& verfuegbar) {
  Liste gezeigt = angeheftet(daten, verfuegbar);
  if (art.is_string()) std::erase(gezeigt, art.get<std::string>());
  return intern::_setzen(daten, gezeigt);
}

Json umschalten(const Json& daten, const Json& art, const Json& verfuegbar) {
  const Liste gezeigt = angeheftet(daten, verfuegbar);
  if (art.is_string() && enthaelt(gezeigt, art.get<std::string>())) return loesen(daten, art, verfuegbar);
  return anheften(daten, art, verfuegbar);
}

}  // namespace quorvel::startseite::werkzeug_dock
