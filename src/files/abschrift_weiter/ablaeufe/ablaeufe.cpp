#include "files/abschrift_weiter/ablaeufe/ablaeufe.h"

#include "files/abschrift_weiter/sprachen.h"

namespace quorvel::abschrift_weiter::ablaeufe {

namespace {

std::vector<std::string> liste(auto const& quelle) { return {quelle.begin(), quelle.end()}; }

std::vector<SchrittArt> baue_tabelle() {
  return {
      {"sauber", GRUPPE_TEXT, {{"stufe", liste(STUFEN)}}, "stufe"},
      {"uebersetzen", GRUPPE_TEXT, {{"sprache", liste(SPRACHCODES)}}, "uebersetzen"},
      {"kurzfassung", GRUPPE_ERGEBNIS, {}, "ja"},
      {"aufgaben", GRUPPE_ERGEBNIS, {}, "ja"},
      {"kapitel", GRUPPE_ERGEBNIS, {}, "ja"},
      {"antwort", GRUPPE_ERGEBNIS, {{"ton", liste(TOENE)}}, "ja"},
      {"zwischenablage", GRUPPE_AUSGABE, {}, "nein"},
      {"datei", GRUPPE_AUSGABE, {{"format", formate()}}, "nein"},
  };
}

const std::map<std::string, std::string>& standard_optionen() {
  static const std::map<std::string, std::string> s = {{"stufe", "schnell"}, {"ton", "freundlich"}, {"format", "txt"}};
  return s;
}

}  // namespace

const std::vector<std::string>& formate() {
  static const std::vector<std::string> f = {"txt", "md", "srt"};
  return f;
}

const std::vector<SchrittArt>& schritt_art_tabelle() {
  static const std::vector<SchrittArt> t = baue_tabelle();
  return t;
}

const SchrittArt* schritt_art(const std::string& art) {
  for (const SchrittArt& a : schritt_art_tabelle()) {
    if (a.art == art) return &a;
  }
  return nullptr;
}

const OptionSpez* SchrittArt::option(const std::string& name) const {
  for (const OptionSpez& o : optionen) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

Json SchrittArt::beschreibung() const {
  Json opts = Json::array();
  for (const OptionSpez& o : optionen) opts.push_back({{"name", o.name}, {"werte", o.werte}});
  return {{"art", art}, {"gruppe", gruppe}, {"braucht_ki", ki != "nein"}, {"optionen", opts}};
}

Json schritt_arten() {
  Json aus = Json::array();
  for (const SchrittArt& a : schritt_art_tabelle()) aus.push_back(a.beschreibung());
  return aus;
}

std::string Schritt::opt(const std::string& name, const std::string& standard) const {
  if (auto it = optionen.find(name); it != optionen.end()) return it->second;
  if (!standard.empty()) return standard;
  if (auto it = standard_optionen().find(name); it != standard_optionen().end()) return it->second;
  return "";
}

Json Schritt::als_dict() const {
  Json opts = Json::object();
  for (const auto& [n, w] : optionen) opts[n] = w;
  return {{"art", art}, {"optionen", opts}};
}

Json Ablauf::als_dict() const {
  Json s = Json::array();
  for (const Schritt& x : schritte) s.push_back(x.als_dict());
  return {{"id", id}, {"name", name}, {"vorlage", vorlage}, {"schritte", s}};
}

bool Ablauf::braucht_ki() const {
  for (const Schritt& s : schritte) {
    const SchrittArt* a = schritt_art(s.art);
    if (!a) continue;
    if (a->ki == "ja" || a->ki == "uebersetzen") return true;
    if (a->ki == "stufe" && s.opt("stufe") == "gruendlich") return true;
  }
  return false;
}

}  // namespace quorvel::abschrift_weiter::ablaeufe
