#include "files/abschrift_weiter/darstellung.h"

#include "core/json_text.h"
#include "core/text/chars.h"
#include "core/text/numeric.h"
#include "core/text/utf.h"
#include "files/abschrift_weiter/text.h"

#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

namespace quorvel::abschrift_weiter::darstellung {

namespace t = quorvel::text;

namespace {

const Json& feld(const Json& j, const char* name) {
  static const Json nichts;
  if (!j.is_object()) return nichts;
  auto it = j.find(name);
  return it == j.end() ? nichts : *it;
}

bool gesetzt(const Json& w) {
  if (w.is_null()) return false;
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_number()) return w.get<double>() != 0.0;
  if (w.is_string()) return !w.get_ref<const std::string&>().empty();
  if (w.is_array() || w.is_object()) return !w.empty();
  return true;
}

std::string text_von(const Json& w) {
  if (!gesetzt(w)) return {};
  if (w.is_string()) return w.get<std::string>();
  return json_text::dump(w);
}

std::string text_von(const Json& j, const char* name) { return text_von(feld(j, name)); }

std::vector<Json> karten(const Json& daten, const char* name) {
  std::vector<Json> aus;
  const Json& l = feld(daten, name);
  if (!l.is_array()) return aus;
  for (const Json& e : l) {
    if (e.is_object()) aus.push_back(e);
  }
  return aus;
}

bool flagge(const Json& j, const char* name) {
  const Json& w = feld(j, name);
  return w.is_boolean() && w.get<bool>();
}

std::string b(const Json& bez, const std::string& schluessel) {
  const std::string standard = bez_standard().at(schluessel);
  const Json& w = feld(bez, schluessel.c_str());
  return gesetzt(w) ? text_von(w) : standard;
}

double f(const Json& wert, double standard = 0.0) {
  std::optional<double> d;
  if (wert.is_number() && !wert.is_boolean()) d = wert.get<double>();
  if (wert.is_string()) d = t::float_von(wert.get<std::string>());
  return d && std::isfinite(*d) ? *d : standard;
}

std::string marke(const Json& karte) { return text::kurze_marke(feld(karte, "start_s")); }

std::string zeile(const std::string& m, const std::string& inhalt, const std::string& wer = "") {
  std::string aus;
  if (!m.empty()) aus += "[" + m + "] ";
  if (!wer.empty()) aus += wer + ": ";
  return aus + inhalt;
}

bool mit_wer(const std::vector<Json>& saetze) {
  std::set<std::string> stimmen;
  for (const Json& s : saetze) {
    stimmen.insert(gesetzt(feld(s, "sprecher")) ? text_von(s, "sprecher") : text_von(s, "spur"));
  }
  return stimmen.size() > 1;
}

std::string wer(const Json& satz, const Optionen& o, bool mit) {
  if (!mit) return {};
  const std::string kennung = text_von(satz, "sprecher");
  if (!kennung.empty()) {
    const Json& w = feld(o.bez, "sprecher");
    return sprecher_anzeige(kennung, o.namen, gesetzt(w) ? text_von(w) : SPRECHER_WORT);
  }
  const Json& spur = feld(satz, "spur");
  if (spur == "mikro") return b(o.bez, "du");
  if (spur == "desktop") return b(o.bez, "andere");
  return {};
}

std::string aufgaben_wer(const Json& a, const Json& bez) {
  return gesetzt(feld(a, "fuer_mich")) ? b(bez, "du") : text_von(a, "wer");
}

std::string verbinde(const std::vector<std::string>& teile, const char* fuge) {
  std::string aus;
  for (std::size_t i = 0; i < teile.size(); ++i) aus += (i ? fuge : "") + teile[i];
  return aus;
}

std::string satz_zeilen(const Json& daten, const Optionen& o) {
  const std::vector<Json> saetze = karten(daten, "saetze");
  const bool mit = mit_wer(saetze);
  std::vector<std::string> z;
  for (const Json& s : saetze) z.push_back(zeile(marke(s), text_von(s, "text"), wer(s, o, mit)));
  return verbinde(z, "\n");
}

std::string aufgabe_zeile(const Json& a, const Json& bez) {
  const std::string w = aufgaben_wer(a, bez);
  return zeile(marke(a), text_von(a, "text")) + (w.empty() ? "" : " (" + w + ")");
}

const std::map<std::string, std::string>& ueberschriften() {
  static const std::map<std::string, std::string> m = {
      {"kurzfassung", "ueberschrift_kurz"},   {"aufgaben", "ueberschrift_aufgaben"},
      {"kapitel", "ueberschrift_kapitel"},    {"uebersetzt", "ueberschrift_uebersetzt"},
      {"sauber", "ueberschrift_sauber"},      {"antwort", "ueberschrift_antwort"}};
  return m;
}

}  // namespace

const std::map<std::string, std::string>& bez_standard() {
  static const std::map<std::string, std::string> m = {
      {"ueberschrift_kurz", "Kurzfassung"},   {"ueberschrift_aufgaben", "Aufgaben"},
      {"ueberschrift_kapitel", "Kapitel"},    {"ueberschrift_uebersetzt", "Übersetzung"},
      {"ueberschrift_sauber", "Sauberer Text"}, {"ueberschrift_antwort", "Antwortentwurf"},
      {"betreff", "Betreff"},                 {"du", "Du"},
      {"andere", "Andere"},                   {"stamm_kurz", "Kurzfassung"},
      {"stamm_aufgaben", "Aufgaben"},         {"stamm_kapitel", "Kapitel"},
      {"stamm_uebersetzt", "Übersetzt"},      {"stamm_sauber", "Sauber"},
      {"stamm_antwort", "Antwort"}};
  return m;
}

std::string sprecher_anzeige(const std::string& kennung, const Json& namen, const std::string& wort) {
  if (kennung.empty()) return {};
  const Json& n = feld(namen, kennung.c_str());
  if (n.is_string() && !t::is_blank(t::from_utf8(n.get<std::string>()))) {
    return t::to_utf8(t::strip(t::from_utf8(n.get<std::string>())));
  }
  if (kennung.size() > 1 && kennung[0] == 'S' &&
      kennung.find_first_not_of("0123456789", 1) == std::string::npos) {
    const auto erste = kennung.find_first_not_of('0', 1);
    return wort + " " + (erste == std::string::npos ? "0" : kennung.substr(erste));
  }
  return kennung;
}

std::string klartext(const std::string& art, const Json& daten, const Optionen& o) {
  if (art == "kurzfassung") {
    std::vector<std::string> teile = {b(o.bez, "ueberschrift_kurz"), text_von(daten, "titel"), text_von(daten, "worum")};
    std::vector<std::string> punkte, kapitel;
    for (const Json& p : karten(daten, "punkte")) punkte.push_back(zeile(marke(p), text_von(p, "text")));
    for (const Json& k : karten(daten, "kapitel")) {
      kapitel.push_back(zeile(marke(k), text_von(k, "titel") + ": " + text_von(k, "kurz")));
    }
    teile.push_back(verbinde(punkte, "\n"));
    teile.push_back(verbinde(kapitel, "\n"));
    std::vector<std::string> voll;
    for (std::string& s : teile) {
      if (!s.empty()) voll.push_back(std::move(s));
    }
    return verbinde(voll, "\n\n");
  }
  if (art == "aufgaben") {
    std::vector<std::string> z;
    for (const Json& a : karten(daten, "aufgaben")) {
      z.push_back(std::string(gesetzt(feld(a, "erledigt")) ? "[x] " : "[ ] ") + aufgabe_zeile(a, o.bez));
    }
    return verbinde(z, "\n");
  }
  if (art == "uebersetzt" || art == "sauber") return satz_zeilen(daten, o);
  if (art == "antwort") {
    const std::string betreff = text_von(daten, "betreff");
    const std::string text = text_von(daten, "text");
    return betreff.empty() ? text : b(o.bez, "betreff") + ": " + betreff + "\n\n" + text;
  }
  if (art == "kapitel") return text_von(daten, "youtube");
  return {};
}

std::string markdown(const std::string& art, const Json& daten, const Optionen& o) {
  const std::string ueber = b(o.bez, ueberschriften().at(art));
  std::string aus = o.titel.empty() ? "# " + ueber + "\n\n" : "# " + o.titel + "\n\n## " + ueber + "\n\n";
  std::vector<std::string> teile;
  const char* fuge = "\n";
  if (art == "kurzfassung") {
    fuge = "\n\n";
    if (const std::string s = text_von(daten, "titel"); !s.empty()) teile.push_back("**" + s + "**");
    if (const std::string s = text_von(daten, "worum"); !s.empty()) teile.push_back(s);
    for (const Json& p : karten(daten, "punkte")) teile.push_back("- " + zeile(marke(p), text_von(p, "text")));
    for (const Json& k : karten(daten, "kapitel")) {
      teile.push_back("### " + marke(k) + " " + text_von(k, "titel") + "\n\n" + text_von(k, "kurz"));
    }
  } else if (art == "aufgaben") {
    for (const Json& a : karten(daten, "aufgaben")) {
      teile.push_back(std::string("- [") + (gesetzt(feld(a, "erledigt")) ? "x" : " ") + "] " + aufgabe_zeile(a, o.bez));
    }
  } else if (art == "kapitel") {
    const std::string yt = text_von(daten, "youtube");
    std::size_t von = 0;
    while (true) {
      const auto bis = yt.find('\n', von);
      teile.push_back("- " + yt.substr(von, bis == std::string::npos ? std::string::npos : bis - von));
      if (bis == std::string::npos) break;
      von = bis + 1;
    }
  } else {
    teile.push_back(klartext(art, daten, o));
  }
  return aus + verbinde(teile, fuge) + "\n";
}

std::string untertitel(const std::string&, const Json& daten, const Optionen& o) {
  const std::vector<Json> saetze = karten(daten, "saetze");
  const bool mit = mit_wer(saetze);
  std::vector<text::Eintrag> e;
  for (const Json& s : saetze) {
    e.push_back({f(feld(s, "start_s")), f(feld(s, "ende_s")), wer(s, o, mit), text_von(s, "text")});
  }
  return text::untertitel_text(e);
}

Json oberflaeche(const std::string& art, const std::string& variante, const Json& eintrag, const Optionen& o) {
  if (!eintrag.is_object() || !eintrag.contains("daten")) throw std::out_of_range("daten");
  const Json& daten = eintrag["daten"];
  Json m = {{"art", art},
            {"variante", variante},
            {"erstellt", text_von(eintrag, "erstellt")},
            {"sprache", text_von(eintrag, "sprache")},
            {"text", klartext(art, daten, o)}};
  const auto wie_gespeichert = [](const Json& k, const char* name) { return feld(k, name); };
  if (art == "kurzfassung") {
    m["titel"] = text_von(daten, "titel");
    m["worum"] = text_von(daten, "worum");
    m["artSitzung"] = text_von(daten, "art");
    m["punkte"] = Json::array();
    for (const Json& p : karten(daten, "punkte")) {
      m["punkte"].push_back({{"text", text_von(p, "text")}, {"start_s", wie_gespeichert(p, "start_s")}, {"marke", marke(p)}});
    }
    m["kapitel"] = Json::array();
    for (const Json& k : karten(daten, "kapitel")) {
      m["kapitel"].push_back({{"titel", text_von(k, "titel")},
                              {"start_s", wie_gespeichert(k, "start_s")},
                              {"marke", marke(k)},
                              {"kurz", text_von(k, "kurz")}});
    }
  } else if (art == "aufgaben") {
    m["aufgaben"] = Json::array();
    for (const Json& a : karten(daten, "aufgaben")) {
      m["aufgaben"].push_back({{"text", text_von(a, "text")},
                               {"wer", text_von(a, "wer")},
                               {"fuer_mich", flagge(a, "fuer_mich")},
                               {"start_s", wie_gespeichert(a, "start_s")},
                               {"marke", marke(a)},
                               {"erledigt", flagge(a, "erledigt")}});
    }
  } else if (art == "uebersetzt" || art == "sauber") {
    const std::vector<Json> saetze = karten(daten, "saetze");
    const bool mit = mit_wer(saetze);
    m["saetze"] = Json::array();
    for (const Json& s : saetze) {
      m["saetze"].push_back({{"start_s", wie_gespeichert(s, "start_s")},
                             {"ende_s", wie_gespeichert(s, "ende_s")},
                             {"marke", marke(s)},
                             {"sprecher", wer(s, o, mit)},
                             {"text", text_von(s, "text")},
                             {"geaendert", flagge(s, "geaendert")}});
    }
    if (art == "uebersetzt") {
      for (const char* n : {"von", "nach", "engine"}) m[n] = text_von(daten, n);
    } else {
      m["stufe"] = text_von(daten, "stufe");
      const double e = f(feld(daten, "entfernt"));
      m["entfernt"] = std::abs(e) < 9.0e18 ? static_cast<long long>(std::trunc(e)) : 0LL;
    }
  } else if (art == "antwort") {
    m["ton"] = text_von(daten, "ton");
    m["entwurf"] = text_von(daten, "text");
    m["betreff"] = text_von(daten, "betreff");
  } else if (art == "kapitel") {
    m["kapitel"] = Json::array();
    for (const Json& k : karten(daten, "kapitel")) {
      m["kapitel"].push_back({{"titel", text_von(k, "titel")}, {"start_s", wie_gespeichert(k, "start_s")}, {"marke", marke(k)}});
    }
    m["youtube"] = text_von(daten, "youtube");
  }
  return m;
}

std::string stamm_fuer(const std::string& art, const std::string& variante, const Json& bez) {
  static const std::map<std::string, std::string> schluessel = {
      {"kurzfassung", "stamm_kurz"}, {"aufgaben", "stamm_aufgaben"}, {"kapitel", "stamm_kapitel"},
      {"uebersetzt", "stamm_uebersetzt"}, {"sauber", "stamm_sauber"}, {"antwort", "stamm_antwort"}};
  const std::string name = b(bez, schluessel.at(art));
  if (!variante.empty() && (art == "uebersetzt" || art == "antwort")) return name + " " + variante;
  return name;
}

}  // namespace quorvel::abschrift_weiter::darstellung
