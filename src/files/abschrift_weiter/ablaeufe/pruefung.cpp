#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "core/zufall.h"
#include "files/abschrift_weiter/ablaeufe/ablaeufe.h"

#include <algorithm>

namespace quorvel::abschrift_weiter::ablaeufe {

namespace t = quorvel::text;

namespace {

bool id_form(const std::string& id) {
  if (id.empty() || id.size() > 40) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::u32string name_normal(const Json& roh) {
  if (!roh.is_string()) return {};
  std::u32string aus;
  bool luecke = false;
  for (char32_t c : t::from_utf8(roh.get<std::string>())) {
    if (t::is_space(c)) {
      luecke = true;
      continue;
    }
    if (luecke && !aus.empty()) aus += U' ';
    luecke = false;
    aus += c;
  }
  return aus;
}

const Json& feld(const Json& j, const char* name) {
  static const Json nichts;
  auto it = j.find(name);
  return it == j.end() ? nichts : *it;
}

Schritt pruefe_schritt(const Json& roh) {
  if (!roh.is_object()) throw AblaufFehler("schritt_unbekannt");
  const Json& art = feld(roh, "art");
  const SchrittArt* a = art.is_string() ? schritt_art(art.get<std::string>()) : nullptr;
  if (!a) throw AblaufFehler("schritt_unbekannt");
  Schritt s{a->art, {}};
  const Json& opts = feld(roh, "optionen");
  if (!opts.is_null() && !opts.is_object()) throw AblaufFehler("option_ungueltig");
  if (opts.is_object()) {
    for (const auto& [name, wert] : opts.items()) {
      const OptionSpez* o = a->option(name);
      if (!o || !wert.is_string()) throw AblaufFehler("option_ungueltig");
      const std::string w = wert.get<std::string>();
      if (std::find(o->werte.begin(), o->werte.end(), w) == o->werte.end()) throw AblaufFehler("option_ungueltig");
      s.optionen[name] = w;
    }
  }
  if (s.art == "uebersetzen" && !s.optionen.count("sprache")) throw AblaufFehler("option_ungueltig");
  return s;
}

Ablauf vorlage(const char* id, const char* name, std::vector<std::pair<const char*, Json>> schritte) {
  Json roh = {{"id", id}, {"name", name}, {"schritte", Json::array()}};
  for (auto& [art, opts] : schritte) roh["schritte"].push_back({{"art", art}, {"optionen", opts}});
  return pruefe_ablauf(roh, true);
}

}  // namespace

void pruefe_reihenfolge(const std::vector<Schritt>& schritte) {
  bool ergebnis = false;
  bool veraendert = false;
  for (const Schritt& s : schritte) {
    const SchrittArt* a = schritt_art(s.art);
    const std::string gruppe = a ? a->gruppe : "";
    if (gruppe == GRUPPE_TEXT) {
      if (ergebnis) throw AblaufFehler("reihenfolge");
      veraendert = true;
    } else if (gruppe == GRUPPE_ERGEBNIS) {
      if (ergebnis) throw AblaufFehler("reihenfolge");
      ergebnis = true;
    } else if (s.art == "datei" && s.opt("format") == "srt") {
      if (ergebnis || !veraendert) throw AblaufFehler("reihenfolge");
    }
  }
}

std::string neue_id() { return "a_" + zufall::uuid4_hex().substr(0, 10); }

Ablauf pruefe_ablauf(const Json& roh, bool ist_vorlage) {
  if (!roh.is_object()) throw AblaufFehler("schritt_unbekannt");
  std::u32string name = name_normal(feld(roh, "name"));
  if (name.empty()) throw AblaufFehler("name_fehlt");
  if (name.size() > MAX_NAME) name.resize(MAX_NAME);
  const Json& liste = feld(roh, "schritte");
  if (!liste.is_array() || liste.empty()) throw AblaufFehler("keine_schritte");
  if (liste.size() > MAX_SCHRITTE) throw AblaufFehler("zu_viele_schritte");
  Ablauf a;
  a.name = t::to_utf8(name);
  for (const Json& s : liste) a.schritte.push_back(pruefe_schritt(s));
  pruefe_reihenfolge(a.schritte);
  const Json& id = feld(roh, "id");
  std::string kennung = id.is_string() ? t::to_utf8(t::strip(t::from_utf8(id.get<std::string>()))) : "";
  if (kennung.empty()) kennung = neue_id();
  if (!id_form(kennung)) throw AblaufFehler("schritt_unbekannt");
  if (kennung.rfind(VORLAGE_PRAEFIX, 0) == 0 && !ist_vorlage) throw AblaufFehler("schritt_unbekannt");
  a.id = kennung;
  a.vorlage = ist_vorlage;
  return a;
}

const std::vector<Ablauf>& vorlagen() {
  static const std::vector<Ablauf> v = {
      vorlage("v_kurz_kopieren", "Kurzfassung in die Zwischenablage", {{"kurzfassung", nullptr}, {"zwischenablage", nullptr}}),
      vorlage("v_sauber_uebersetzt", "Sauber übersetzen als Untertitel",
              {{"sauber", {{"stufe", "schnell"}}}, {"uebersetzen", {{"sprache", "en"}}}, {"datei", {{"format", "srt"}}}}),
      vorlage("v_aufgaben_datei", "Aufgaben als Datei", {{"aufgaben", nullptr}, {"datei", {{"format", "md"}}}}),
      vorlage("v_youtube", "YouTube-Kapitel in die Zwischenablage", {{"kapitel", nullptr}, {"zwischenablage", nullptr}}),
      vorlage("v_antwort_kopieren", "Antwort vorschlagen und kopieren",
              {{"antwort", {{"ton", "freundlich"}}}, {"zwischenablage", nullptr}}),
  };
  return v;
}

std::optional<Ablauf> vorlage_von(const std::string& kennung) {
  for (const Ablauf& a : vorlagen()) {
    if (a.id == kennung) return a;
  }
  return std::nullopt;
}

}  // namespace quorvel::abschrift_weiter::ablaeufe
