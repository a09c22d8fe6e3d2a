#include "dictation/nachbearbeitung_modell/texte.h"

#include <nlohmann/json.hpp>

#include <array>

#include "dictation/nachbearbeitung_modell/dauer.h"
#include "dictation/nachbearbeitung_modell/haeppchen.h"
#include "dictation/nachbearbeitung_modell/probe.h"
#include "dictation/nachbearbeitung_modell/steckplatz.h"
#include "dictation/textrules/cleanup.h"
#include "dictation/textrules/muster.h"

namespace quorvel::nachbearbeitung_modell {

namespace {

using Json = nlohmann::ordered_json;

struct Dreier {
  std::string_view titel, was, drittes;
};

const std::map<std::string_view, Dreier> STUFEN_TEXTE = {
    {"leicht",
     {"Leicht",
      "Setzt fehlende Satzzeichen und die Grossschreibung am Satzanfang. Sonst bleibt jedes Wort so, wie du es "
      "gesagt hast.",
      "Springt nur an, wenn im Diktat wirklich etwas fehlt - ein zu langer Satz oder ein fehlender Punkt am Ende. "
      "Rund die Haelfte aller Diktate geht damit ohne jede Zusatzzeit durch."}},
    {"gruendlich",
     {"Gruendlich",
      "Setzt Satzzeichen und teilt zu lange Saetze an den richtigen Stellen. Kein Wort wird ersetzt, keins "
      "ergaenzt.",
      R"(Laeuft bei jedem Diktat ab etwa zwoelf Woertern, also rund doppelt so oft wie "Leicht". Kurze Zurufe )"
      "bleiben unberuehrt."}},
    {"sehr_gruendlich",
     {"Sehr gruendlich",
      R"(Wie "Gruendlich", streicht zusaetzlich reine Fuellwoerter. Hoechstens jedes siebte Wort darf dabei )"
      "wegfallen, sonst verwirft Quorvel das Ergebnis.",
      "Laeuft bei fast jedem Diktat, auch bei kurzen. Die Stufe mit der meisten Rechenzeit."}},
};

const std::array<Dreier, 7> SPROSSEN_TEXTE = {{
    {"Nur Regeln",
     "Behebt, was sicher falsch ist: fehlendes Eszett, doppelt gesprochene Woerter und Wortgruppen, Zahlen mal "
     "als Wort und mal als Ziffer, das Komma vor Nebensatz und Infinitivgruppe und den Schlusspunkt unter einem "
     "vollstaendigen Satz.",
     "Satzgrenzen mitten in langer, frei gesprochener Rede bleiben aus - dafuer braucht es ein Sprachmodell, und "
     "das wuerde auf diesem Rechner laenger rechnen, als du gesprochen hast."},
    {"Satzenden",
     "Zusaetzlich zu den Regeln: Quorvel setzt einen Punkt, wo ein Satz endet - auch mitten in langer, frei "
     "gesprochener Rede.",
     "Kommas mitten im Satz bleiben aus; dafuer fehlt hier die Rechenzeit."},
    {"Satzenden, sicherer",
     "Wie darunter, trifft die Satzenden aber deutlich sicherer - besonders bei Nebensaetzen und Aufzaehlungen.",
     "Feine Zeichen wie Doppelpunkt und Fragezeichen bleiben aus."},
    {"Zeichen setzen", "Punkt, Komma, Fragezeichen und Doppelpunkt, an den richtigen Stellen.",
     "Fuellwoerter bleiben stehen; sie zu streichen braucht ein anderes Modell."},
    {"Zeichen setzen, genauer", "Dieselben Zeichen wie darunter, in voller Genauigkeit gerechnet.",
     "Fuellwoerter bleiben stehen."},
    {"Zeichen setzen, gruendlich", "Die beste Zeichensetzung, die moeglich ist, ohne dass ein Wort erfunden wird.",
     "Fuellwoerter bleiben stehen."},
    {"Zeichen setzen, am Stueck",
     "Dieselben Zeichen wie darunter, aber Quorvel liest das ganze Diktat in einem Zug statt in zwei Haelften. "
     "Zeichen an der Nahtstelle sitzen damit sicherer - besonders bei langen Diktaten.",
     "Auch hier wird kein Wort umformuliert und keins gestrichen; das waere nicht mehr dein Text. Fuellwoerter "
     "entfernt Quorvel nur, wenn du das oben ausdruecklich einschaltest - dafuer braucht es keinen schnellen "
     "Rechner."},
}};

constexpr std::string_view NICHT_VERFUEGBAR =
    "Diese Stufe ist noch nicht fertig. Quorvel laedt dafuer nichts herunter und rechnet solange nach Regeln "
    "weiter.";

Steckplatz<Uebersetzung>& uebersetzung() {
  static Steckplatz<Uebersetzung> platz;
  return platz;
}

// The fallback's named placeholders filled; unfilled when one has no value,
// as a text with a gap would be worse than one with its braces.
std::string fuellen(const std::string& text, const Werte& werte) {
  std::string aus;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '{') {
      aus += text[i++];
      continue;
    }
    const auto ende = text.find('}', i);
    if (ende == std::string::npos) return text;
    const auto it = werte.find(text.substr(i + 1, ende - i - 1));
    if (it == werte.end()) return text;
    aus += it->second;
    i = ende + 1;
  }
  return aus;
}

std::string sekunden_satz(std::string_view vorn, double s, std::string_view hinten) {
  return std::string(vorn) + _komma(s) + " Sekunden je Diktat von " + std::to_string(BEZUGSWOERTER) +
         std::string(hinten);
}

}  // namespace

void setze_uebersetzung(Uebersetzung u) { uebersetzung().setze(std::move(u)); }

std::string _t(const std::string& schluessel, const std::string& rueckfall, const Werte& werte) {
  try {
    const Uebersetzung u = uebersetzung().lies();
    if (u.hat && u.t && u.hat(schluessel)) {
      std::string text = u.t(schluessel, werte);
      if (!text.empty()) return text;
    }
  } catch (...) {
  }
  return werte.empty() ? rueckfall : fuellen(rueckfall, werte);
}

std::string titel_von(const Sprosse& sp) {
  if (sp.nummer < 1 || sp.nummer > static_cast<int>(SPROSSEN_TEXTE.size())) return {};
  return std::string(SPROSSEN_TEXTE[static_cast<std::size_t>(sp.nummer - 1)].titel);
}

std::string _stufen_name(const Sprosse& sp) {
  return _t("text.marks." + std::to_string(sichtbare_sprosse(sp.nummer)), titel_von(sp));
}

std::string _rueckfall_satz(const Sprosse& neu) {
  return _t("nb.leiter.runter",
            "Die Nachbesserung hat auf diesem Rechner zuletzt dreimal zu lange gebraucht. Quorvel ist deshalb "
            "eine Stufe zurueckgegangen: \"{stufe}\". Unter Text, Reiter Satzzeichen, kannst du das "
            "zurueckdrehen.",
            {{"stufe", _stufen_name(neu)}});
}

std::string _aufstieg_satz(const Sprosse& hoeher) {
  return _t("nb.leiter.hoeher",
            "Die Nachbesserung laeuft hier deutlich schneller als noetig. Unter Text, Reiter Satzzeichen, kannst "
            "du eine Stufe hoeher gehen: \"{stufe}\".",
            {{"stufe", _stufen_name(hoeher)}});
}

const Stufe* stufe_von(const Json& cfg) {
  const auto wert = [&cfg](const char* key, const Json& standard) {
    return cfg.is_object() && cfg.contains(key) ? cfg[key] : standard;
  };
  if (!textrules::wahr(wert("enabled", true))) return nullptr;
  if (!textrules::wahr(wert("modellstufe_bestaetigt", false))) return nullptr;
  return stufe(wert("modellstufe", std::string(AUS)));
}

bool ist_aktiv(const Json& cfg) { return stufe_von(cfg) != nullptr; }

std::vector<StufenKarte> stufen_texte() {
  std::vector<StufenKarte> karten;
  for (const auto& st : STUFEN) {
    const auto& t = STUFEN_TEXTE.at(st.schluessel);
    karten.push_back({std::string(st.schluessel), std::string(t.titel), std::string(t.was), std::string(t.drittes)});
  }
  return karten;
}

std::string dauer_text(const Sprosse& sp, double gemm) {
  const auto s = dauer_s(sp, BEZUGSWOERTER, gemm);
  if (!s) return {};
  if (*s < 0.1) return "Quorvel hat gemessen: hier ist das praktisch sofort fertig.";
  return sekunden_satz("Quorvel hat gemessen: hier braucht das rund ", *s, " Woertern.");
}

std::vector<SprossenKarte> sprossen_texte(const Einstufung* einst) {
  const int meine = einst != nullptr ? einst->sprosse->nummer : 1;
  const int bis = hoechste_wahl_nummer(einst);
  const double gemm = einst != nullptr ? einst->gemm : 0.0;
  std::vector<SprossenKarte> karten;
  for (const auto& sp : SPROSSEN) {
    const bool offen = !sp.freigegeben();
    const auto& t = SPROSSEN_TEXTE[static_cast<std::size_t>(sp.nummer - 1)];
    karten.push_back({.nummer = sp.nummer,
                      .titel = std::string(t.titel),
                      .was = std::string(t.was),
                      .nicht = std::string(t.drittes),
                      .dauer = dauer_text(sp, gemm),
                      .traegt = sp.nummer <= meine,
                      .waehlbar = sp.nummer <= bis && !offen,
                      .ist_meine = sp.nummer == meine,
                      .download_mb = offen ? 0 : sp.datei_mb,
                      .freigegeben = !offen,
                      .nicht_verfuegbar = offen ? std::string(NICHT_VERFUEGBAR) : std::string()});
  }
  return karten;
}

std::string erst_warnung_sprosse(const Sprosse& sp) {
  if (!sp.braucht_modell()) {
    return "Diese Stufe laedt nichts herunter und braucht kein Internet. Sie laeuft ab dem ersten Diktat.";
  }
  if (!sp.freigegeben()) return std::string(NICHT_VERFUEGBAR);
  return "Beim Wechsel auf diese Stufe laedt Quorvel einmalig rund " + std::to_string(sp.datei_mb) +
         " MB herunter. Danach laeuft alles auf deinem Rechner, ohne Internet. Wie lange der Download dauert, "
         "haengt an deiner Leitung; Quorvel zeigt den Fortschritt und du kannst weiterarbeiten.";
}

std::pair<std::optional<double>, std::string> probelauf(const Sprosse& sp, const Json& cfg, double gemm) {
  if (gemm <= 0.0 && cfg.is_object() && cfg.contains("sprosse_gemm_gflops")) {
    const auto& wert = cfg["sprosse_gemm_gflops"];
    // A stored value that is no number counts as not measured.
    gemm = wert.is_number() ? wert.get<double>() : 0.0;
  }
  if (!sp.braucht_modell()) {
    return {std::nullopt,
            "Diese Stufe rechnet nach Regeln und ist in Sekundenbruchteilen fertig. Sie laedt nichts herunter."};
  }
  if (!sp.freigegeben()) return {std::nullopt, std::string(NICHT_VERFUEGBAR)};
  const auto s = dauer_s(sp, BEZUGSWOERTER, gemm);
  if (!s) {
    return {std::nullopt,
            "Quorvel konnte die Rechenleistung dieses Rechners nicht messen und sagt darum keine Dauer zu."};
  }
  return {s, sekunden_satz("Auf deinem Rechner rund ", *s, " Woertern. Herunterladen und ausprobieren?")};
}

std::string zeitzusage() {
  return "Quorvel bricht jede Nachbesserung nach " + std::to_string(static_cast<int>(ZEITGRENZE_DIKTAT_S)) +
         " Sekunden ab und fuegt dann den Text ohne sie ein. Laenger wartest du nie.";
}

std::string erst_warnung(std::optional<std::string_view> stufe_schluessel) {
  const Stufe* st = stufe_schluessel ? stufe(*stufe_schluessel) : nullptr;
  if (st == nullptr) st = &STUFEN.front();
  const auto it = MODELLE.find(st->modell);
  const std::int64_t mb = it == MODELLE.end() ? 0 : it->second.groesse / 1048576;
  return "Beim ersten Einschalten laedt Quorvel einmalig rund " + std::to_string(mb) +
         " MB herunter - etwa ein Drittel dessen, was beim ersten Start fuer die Spracherkennung geladen wurde. "
         "Danach laeuft alles auf deinem Rechner, ohne Internet. Wie lange der Download dauert, haengt an deiner "
         "Leitung; Quorvel zeigt den Fortschritt und du kannst weiterarbeiten.";
}

std::vector<std::string> Bewerter::zeichen(const std::vector<std::string>&) const {
  throw NichtFreigegeben(
      "Die Nachbesserung mit Sprachmodell ist noch nicht freigegeben. Quorvel laedt nichts herunter.");
}

Bewerter bewerter_fuer(const Sprosse& sp) {
  if (!sp.braucht_modell()) throw NichtVorhanden("Diese Stufe braucht kein Modell.");
  if (!sp.freigegeben()) {
    throw NichtFreigegeben(
        "Diese Stufe der Nachbesserung ist noch nicht freigegeben. Quorvel laedt nichts herunter.");
  }
  throw NichtVorhanden("Das Modell fuer diese Stufe liegt nicht auf diesem Rechner.");
}

std::string setze_zeichen(std::string_view text, const std::vector<std::string>& labels, const Sprosse& sp) {
  const std::u32string t = textrules::u32(text);
  const auto treffer = woerter(t, true);
  if (treffer.empty()) return std::string(text);
  constexpr std::u32string_view GESETZT = U".,!?:;-\u2026";
  std::u32string aus;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < treffer.size(); ++i) {
    const std::size_t ende = static_cast<std::size_t>(treffer[i].data() - t.data()) + treffer[i].size();
    aus.append(t, pos, ende - pos);
    pos = ende;
    if (i >= labels.size()) continue;
    const auto& label = labels[i];
    const bool erlaubt = std::find(sp.zeichen.begin(), sp.zeichen.end(), label) != sp.zeichen.end();
    if (!erlaubt) continue;
    if (pos < t.size() && GESETZT.find(t[pos]) != std::u32string_view::npos) continue;
    aus += textrules::u32(ZEICHEN_TEXT.at(label));
  }
  aus.append(t, pos);
  try {
    return textrules::u8(cleanup::_capitalize_sentences(aus));
  } catch (...) {
    return textrules::u8(aus);
  }
}

}  // namespace quorvel::nachbearbeitung_modell
