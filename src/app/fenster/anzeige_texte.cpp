#include "app/fenster/anzeige_texte.h"

#include "app/diktat/diktatweg_pruefungen.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/fenster/t_oder.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "dictation/guards/speech_guard.h"

namespace quorvel::fenster {
namespace {

constexpr std::size_t WORTGRENZE_FENSTER = 40;

std::string uebersetzt(const std::string& key) {
  return verdrahtung::nachbarn::alle().oberflaeche.t(key, {});
}

}  // namespace

std::string anzeige_ohne_geist(const std::string& text, const std::optional<std::string>& sprache) noexcept {
  std::string roh;
  try {
    roh = std::string(text::strip_utf8(text));
    if (roh.empty()) return roh;
    if (diktat::ganz_geisterfloskel(roh, sprache) || speech_guard::ist_geraeuschmarke(std::string_view(roh))) return {};
  } catch (...) {
  }
  return roh;
}

std::optional<std::string> naht_prompt(const std::optional<std::string>& basis,
                                       const std::optional<std::string>& vorher) {
  const std::string prompt(text::strip_utf8(basis.value_or("")));
  const std::u32string frueher(text::strip(text::from_utf8(vorher.value_or(""))));
  if (frueher.empty()) return prompt.empty() ? std::nullopt : std::optional(prompt);
  std::u32string_view schwanz(frueher);
  if (schwanz.size() > NAHT_KONTEXT_ZEICHEN) {
    schwanz.remove_prefix(schwanz.size() - NAHT_KONTEXT_ZEICHEN);
    if (const auto blank = schwanz.find(U' '); blank < WORTGRENZE_FENSTER) schwanz.remove_prefix(blank + 1);
  }
  const std::string ende = text::to_utf8(schwanz);
  if (prompt.empty()) return ende;
  return std::string(text::strip_utf8(prompt + " " + ende));
}

std::string teil_im_verlauf_text(std::int64_t woerter) {
  std::string satz = t_oder("main.err.teil_im_verlauf",
                            "Die ersten {woerter} Wörter waren schon erkannt und stehen unter 'Letztes Diktat' - "
                            "von dort kannst du sie sofort kopieren.");
  const std::string platzhalter = "{woerter}";
  const std::string zahl = std::to_string(woerter);
  for (auto pos = satz.find(platzhalter); pos != std::string::npos; pos = satz.find(platzhalter, pos + zahl.size())) {
    satz.replace(pos, platzhalter.size(), zahl);
  }
  return satz;
}

std::string pille_kurz(const std::string& code, bool wiederholbar) noexcept {
  const auto allgemein = [](const char* key) {
    try {
      return uebersetzt(key);
    } catch (...) {
      return std::string();
    }
  };
  if (code == "D-201" && wiederholbar) return allgemein("diktat.pille.wiederholen");
  const std::string key = "diktat.pille." + code;
  bool vorhanden = false;
  try {
    vorhanden = verdrahtung::nachbarn::alle().oberflaeche.hat(key);
  } catch (...) {
  }
  std::string satz;
  if (vorhanden) {
    try {
      satz = uebersetzt(key);
    } catch (...) {
    }
  }
  if (satz.empty()) return allgemein(wiederholbar ? "diktat.pille.wiederholen" : "diktat.pille.fehler");
  if (!wiederholbar) return satz;
  std::string klicken;
  try {
    klicken = uebersetzt("diktat.pille.klicken");
  } catch (...) {
  }
  return klicken.empty() ? satz : satz + ", " + klicken;
}

}  // namespace quorvel::fenster
