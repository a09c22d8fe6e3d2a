#include "notes/sprachnotizen/auswerten.h"

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "notes/sprachnotizen/bearbeiten.h"
#include "notes/sprachnotizen/befehle.h"
#include "notes/sprachnotizen/prioritaet.h"
#include "notes/sprachnotizen/titel.h"
#include "notes/sprachnotizen/weckwort.h"

#include <algorithm>
#include <initializer_list>

namespace quorvel::sprachnotizen::auswerten {
namespace {

using Liste = std::initializer_list<std::string_view>;

bool in(Liste l, std::string_view w) { return std::find(l.begin(), l.end(), w) != l.end(); }

const Liste FUELLER{"also", "an",   "bitte", "dass", "eine",  "einen", "erstell", "erstelle", "fuer",
                    "für",  "leg",  "lege",  "mach", "mache", "machen", "mir",    "ne",       "neue",
                    "neuen", "ok",  "okay",  "ueber", "über", "zu",    "zum"};
const Liste ANSAGE{"erstell", "erstelle", "leg", "lege", "mach", "mache", "machen", "ne", "neue", "neuen"};
const Liste OHNE_INHALT{
    "aber",  "ach",   "aeh",    "aehm",  "ah",     "aha",    "also",  "an",     "auch",   "auf",    "aus",
    "äh",    "ähm",   "bei",    "bin",   "bitte",  "bye",    "ciao",  "da",     "dabei",  "dank",   "danke",
    "dann",  "das",   "dass",   "dem",   "den",    "der",    "des",   "dich",   "die",    "dir",    "doch",
    "du",    "eben",  "eh",     "ein",   "eine",   "einem",  "einen", "ende",   "er",     "es",     "fertig",
    "fuer",  "für",   "genau",  "gerade", "gut",   "hab",    "habe",  "hallo",  "halt",   "hat",    "hey",
    "hi",    "hier",  "hm",     "hmm",   "ich",    "ihr",    "im",    "in",     "ist",    "ja",     "jetzt",
    "jo",    "kein",  "keine",  "klar",  "los",    "mal",    "mehr",  "mh",     "mhm",    "mich",   "mir",
    "mit",   "moment", "na",    "naja",  "ne",     "nee",    "nein",  "nicht",  "noch",   "nun",    "nur",
    "ob",    "oder",  "oeh",    "oh",    "oha",    "ok",     "okay",  "öh",     "pff",    "quorvel", "schluss",
    "schon", "sehr",  "sie",    "sind",  "so",     "sorry",  "stimmt", "stop",  "stopp",  "super",  "tja",
    "tschuess", "tschüss", "uh", "und",  "ups",    "vom",    "von",   "war",    "was",    "weiter", "wie",
    "wir",   "wo",    "wow",    "zu",    "zum",    "zur"};

std::u32string_view rand_weg(std::u32string_view w) {
  while (!w.empty() && !text::is_alnum(w.front())) w.remove_prefix(1);
  while (!w.empty() && !text::is_alnum(w.back())) w.remove_suffix(1);
  return w;
}

std::string norm(std::u32string_view w) { return text::to_utf8(text::lower(rand_weg(w))); }

struct Roh {
  std::size_t von;
  std::u32string_view wort;
};

std::vector<Roh> roh_woerter(std::u32string_view t) {
  std::vector<Roh> aus;
  for (const std::u32string_view w : text::split_space(t)) aus.push_back({static_cast<std::size_t>(w.data() - t.data()), w});
  return aus;
}

using Bearbeitet = std::variant<std::monostate, Befehl, std::string>;

Bearbeitet bearbeiten_ausfuehren(const std::string& text, Kontext& k) {
  const auto notizen = k.ablage.lesen(k.ordner);
  const auto e = bearbeiten::erkennen(text, notizen);
  if (!e) return std::monostate{};
  if (const auto* kein = std::get_if<bearbeiten::KeinZiel>(&*e)) return kein->gesagt;
  const auto& t = std::get<bearbeiten::Treffer>(*e);
  try {
    if (const auto* dazu = std::get_if<bearbeiten::Ergaenzen>(&t.art)) {
      k.ablage.aendern(k.ordner, t.id, [&](typen::Notiz& n) {
        if (!text::is_blank(text::from_utf8(n.text))) n.text += "\n\n";
        n.text += dazu->text;
      });
      return Befehl{"Ergänzt: " + t.titel, t.titel, std::nullopt, t.id};
    }
    const std::string neu = std::get<bearbeiten::Umbenennen>(t.art).titel;
    const NotizId id = k.ablage.aendern_und_umbenennen(k.ordner, t.id, [&](typen::Notiz& n) { n.titel = neu; });
    return Befehl{"Umbenannt: " + neu, neu, std::nullopt, id};
  } catch (const ablage::AblageFehler&) {
    return t.titel;
  }
}

std::optional<Befehl> befehl_ausfuehren(const std::string& wortlaut, Kontext& k, bool drei_hoechste) {
  const auto b = befehle::erkennen_mit(wortlaut, drei_hoechste);
  if (!b) return std::nullopt;
  const auto notizen = k.ablage.lesen(k.ordner);
  const auto ziel = befehle::ziel_finden(notizen, *b);
  if (!ziel) return std::nullopt;
  const auto it = std::find_if(notizen.begin(), notizen.end(), [&](const typen::Notiz& n) { return n.id == *ziel; });
  if (it == notizen.end()) return std::nullopt;
  const std::string titel = it->titel;
  try {
    switch (b->handlung.art) {
      case befehle::HandlungArt::PRIO: {
        const typen::Prioritaet p = *b->handlung.prio;
        k.ablage.aendern(k.ordner, *ziel, [p](typen::Notiz& n) { n.prioritaet = p; });
        return Befehl{"Priorität " + std::to_string(typen::anzeige(p, drei_hoechste)) + ": " + titel, titel,
                      std::nullopt, *ziel};
      }
      case befehle::HandlungArt::ERLEDIGT:
        k.ablage.aendern(k.ordner, *ziel, [](typen::Notiz& n) { n.status = typen::Status::ERLEDIGT; });
        return Befehl{"Erledigt: " + titel, titel, std::nullopt, *ziel};
      case befehle::HandlungArt::LOESCHEN:
        break;
    }
    const NotizId im_korb = k.ablage.in_papierkorb(k.ordner, *ziel);
    return Befehl{"Gelöscht: " + titel, titel, im_korb, std::nullopt};
  } catch (const ablage::AblageFehler&) {
    return std::nullopt;
  }
}

NotizId notiz_ablegen(const std::string& wortlaut, typen::Quelle quelle, Kontext& k, const Optionen& o) {
  titelgeber::TitelVorschlag vorschlag;
  try {
    const titelgeber::TitelVorschlag v = k.titelgeber.vorschlagen(wortlaut);
    vorschlag = {v.titel, v.prioritaet};
  } catch (const Abbruch&) {
    throw;
  } catch (...) {
    vorschlag = titelgeber::notfall_vorschlag(wortlaut);
  }
  if (o.drei_hoechste) {
    if (const auto z = prioritaet::gesagte_zahl(wortlaut)) {
      if (const auto p = typen::aus_anzeige(*z, true)) vorschlag.prioritaet = *p;
    }
  }
  if (auto t = titel::ausdruecklich(wortlaut)) vorschlag.titel = *t;
  const std::string titel = titel::kuerzen(weckwort::name_korrigieren(vorschlag.titel));
  typen::Notiz notiz = k.ablage.neu(titel, vorschlag.prioritaet, quelle, weckwort::name_korrigieren(wortlaut));
  if (o.erstellt && !o.erstellt->empty()) notiz.erstellt = *o.erstellt;
  return k.ablage.speichern_neu(k.ordner, notiz);
}

}  // namespace

std::vector<std::string> woerter(std::string_view text) {
  std::vector<std::string> aus;
  const std::u32string t = text::from_utf8(text);
  for (const Roh& r : roh_woerter(t)) {
    const std::u32string_view w = rand_weg(r.wort);
    if (!w.empty()) aus.push_back(text::to_utf8(text::lower(w)));
  }
  return aus;
}

std::string befehl_entfernen(const std::string& eingabe) {
  const std::u32string t = text::from_utf8(eingabe);
  const auto w = roh_woerter(t);
  std::optional<std::size_t> schluessel;
  for (std::size_t i = 0; i < std::min<std::size_t>(7, w.size()); ++i) {
    const std::string n = norm(w[i].wort);
    if (n == "notiz" || n == "notizen" || n == "notize") {
      schluessel = i;
      break;
    }
  }
  if (!schluessel) return eingabe;
  bool ansage = false;
  for (std::size_t i = 0; i < *schluessel; ++i) {
    const std::string n = norm(w[i].wort);
    if (!in(FUELLER, n)) return eingabe;
    if (in(ANSAGE, n)) ansage = true;
  }
  if (*schluessel == 0 && w[0].wort.ends_with(U':')) ansage = true;
  if (!ansage) return eingabe;
  std::size_t j = *schluessel + 1;
  while (j < w.size() && in(FUELLER, norm(w[j].wort))) ++j;
  if (j >= w.size()) return eingabe;
  return text::to_utf8(text::strip(std::u32string_view(t).substr(w[j].von)));
}

bool ohne_inhalt(const std::string& wortlaut) {
  std::vector<std::string> rest;
  for (auto& w : woerter(wortlaut)) {
    if (!in(OHNE_INHALT, w)) rest.push_back(std::move(w));
  }
  if (rest.size() != 1) return rest.empty();
  const std::u32string einzig = text::from_utf8(rest[0]);
  return einzig.size() == 1 && !text::is_decimal(einzig[0]);
}

Ausgang wortlaut_auswerten(const std::string& text, typen::Quelle quelle, Kontext& k, const Optionen& o) {
  const std::string ohne_weckwort = weckwort::bereinigen(text);
  const std::string wortlaut = befehl_entfernen(ohne_weckwort);
  if (text::is_blank(text::from_utf8(wortlaut))) return Leer{false};
  std::optional<std::string> nicht_gefunden;
  if (!o.erstellt && o.befehle_erlaubt) {
    Bearbeitet r = bearbeiten_ausfuehren(ohne_weckwort, k);
    if (auto* b = std::get_if<Befehl>(&r)) return *b;
    if (auto* gesagt = std::get_if<std::string>(&r)) nicht_gefunden = *gesagt;
    if (auto b = befehl_ausfuehren(wortlaut, k, o.drei_hoechste)) return *b;
  }
  if (!nicht_gefunden && ohne_inhalt(wortlaut)) return Leer{true};
  const NotizId nid = notiz_ablegen(wortlaut, quelle, k, o);
  if (nicht_gefunden) return NeuStattBearbeitet{nid, *nicht_gefunden};
  return Gespeichert{nid};
}

}  // namespace quorvel::sprachnotizen::auswerten
