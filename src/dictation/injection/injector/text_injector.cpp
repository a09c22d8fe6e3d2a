#include "dictation/injection/injector/text_injector.h"

#include <algorithm>

#include "core/text/utf.h"
#include "dictation/injection/injector/block_ausgabe.h"
#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/feldwache.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/fluss.h"
#include "dictation/injection/injector/fokus_wache.h"
#include "dictation/injection/injector/modifikatoren.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/steuerzeichen.h"
#include "dictation/injection/injector/tastatur_eingabe.h"
#include "dictation/injection/injector/tipp_weg.h"

namespace quorvel::injector {
namespace {

std::string tabelle(const Programmwege& wege) {
  if (wege.empty()) return "keine";
  std::string text = "{";
  for (const auto& [name, weg] : wege) {
    text += (text.size() > 1 ? ", '" : "'") + name + "': '" + weg + "'";
  }
  return text + "}";
}

bool astral(std::u32string_view text) {
  return std::any_of(text.begin(), text.end(), [](char32_t c) { return c > 0xFFFF; });
}

std::int64_t laenge(const std::string& text) { return static_cast<std::int64_t>(text::from_utf8(text).size()); }

}  // namespace

TextInjector::TextInjector(Injektoroptionen o)
    : legal_guard(std::move(o.legal_guard)),
      method(normalisiere_weg(o.method)),
      strikt(o.strikt),
      restore_clipboard(o.restore_clipboard),
      auto_enter(o.auto_enter),
      password_guard(o.password_guard) {
  fokus_wache_anmelden();
}

std::optional<platform::Hwnd> TextInjector::vordergrund_hwnd() { return _vordergrund_hwnd(); }

std::string TextInjector::setze_weg(const nlohmann::ordered_json& wert, std::optional<bool> strikt_) {
  const std::string neu = normalisiere_weg(wert);
  if (neu != method) {
    protokoll_zeile("WEG GEAENDERT: " + _wegname(method) + " -> " + _wegname(neu) +
                    " (so steht es jetzt in der Einstellung)");
    method = neu;
  }
  if (strikt_ && *strikt_ != strikt) {
    strikt = *strikt_;
    protokoll_zeile(std::string("Zwangsmodus ") + (strikt ? "an" : "aus") + " (inject_strict)");
  }
  return method;
}

const Programmwege& TextInjector::setze_programmwege(const nlohmann::ordered_json& wert) {
  Programmwege neu = normalisiere_programmwege(wert);
  if (neu != programmwege) {
    protokoll_zeile("Wege je Programm: " + tabelle(neu));
    programmwege = std::move(neu);
  }
  return programmwege;
}

std::string TextInjector::_weg_fuer_ziel(std::int64_t text_laenge) {
  try {
    const auto [exe, klasse] = _programm_kennung(vordergrund_hwnd());
    const auto [weg, quelle] = weg_fuer_programm(exe, klasse, &programmwege);
    if (weg.empty() || weg == method) return method;
    // The built-in table only improves the default path; the user's own
    // entries apply even in forced-path mode.
    if (quelle == "tabelle" && (method != "paste" || strikt)) return method;
    protokoll_zeile("WEG JE PROGRAMM: ziel=" + (exe.empty() ? "?" : exe) + "/" + (klasse.empty() ? "?" : klasse) +
                    ", gewaehlt=" + _wegname(method) + ", genommen=" + _wegname(weg) + " (" + quelle + "), " +
                    std::to_string(text_laenge) + " Zeichen");
    return weg;
  } catch (...) {
    return method;
  }
}

void TextInjector::_wahl_zuruecksetzen() {
  abweichung.reset();
  hinweis_key.clear();
}

bool TextInjector::_weiche(const std::string& nach, const std::string& grund_, std::int64_t zeichen) {
  const std::string gewaehlt = _wegname(method);
  const std::string ziel = _wegname(nach);
  const std::string anzahl = std::to_string(zeichen);
  if (strikt) {
    protokoll_zeile("WEGWECHSEL VERWEIGERT (Zwangsmodus): gewaehlt=" + gewaehlt + ", vorgeschlagen=" + ziel +
                    ", grund=" + grund_ + ", " + anzahl + " Zeichen offen");
    if (!abweichung) {
      abweichung = Abweichung{gewaehlt, "", grund_};
      hinweis_key = STRENG_TEXT;
    }
    return false;
  }
  protokoll_zeile("WEGWECHSEL: gewaehlt=" + gewaehlt + ", genommen=" + ziel + ", grund=" + grund_ + ", " + anzahl +
                  " Zeichen - die Einstellung bleibt unveraendert, das naechste Diktat versucht wieder " + gewaehlt);
  if (!abweichung) {
    abweichung = Abweichung{gewaehlt, ziel, grund_};
    const auto key = ABWEICHUNG_TEXTE.find(grund_);
    hinweis_key = key == ABWEICHUNG_TEXTE.end() ? "" : key->second;
  }
  return true;
}

std::string TextInjector::_ausweichen(const std::string& text, const std::string& grund_) {
  if (!_strict_target_ok()) return text;
  if (!_weiche("type", grund_, laenge(text))) return text;
  return _type(text);
}

std::string TextInjector::_type(const std::string& text_) {
  if (!_strict_target_ok()) {
    _passwortstopp_buchen();
    return text_;
  }
  Feldwache feld(password_guard);
  Modifierwache hande;
  _release_modifiers();
  const std::u32string text = text::from_utf8(_entschaerfe_steuerzeichen(text_));
  const auto n = static_cast<std::int64_t>(text.size());
  const bool lang_genug = _strom_bereits() + n >= _BLOCK_AB;
  const bool einzeln = _ziel_nur_einzeltasten(_vordergrund_hwnd().value_or(0));
  if (einzeln) {
    protokoll_zeile("weg=tippen: Ziel ist der Windows-Editor, " + std::to_string(n) +
                    " Zeichen einzeln mit Pause statt im Block");
  }
  std::u32string rest;
  {
    Flussrahmen plan(text.size());
    rest = _type_im_fluss(text, astral(text), lang_genug, einzeln);
  }
  _passwortstopp_buchen();
  return text::to_utf8(rest);
}

std::string TextInjector::_sendinput_safe(const std::string& text_) {
  if (!_strict_target_ok()) {
    _passwortstopp_buchen();
    return text_;
  }
  // Keys, not a paste: a tab would move the focus as it does when typed.
  const std::u32string text = text::from_utf8(_entschaerfe_steuerzeichen(text_));
  if (astral(text)) {
    return _weiche("paste", "sonderzeichen", static_cast<std::int64_t>(text.size())) ? _paste(text_) : text_;
  }
  std::string rest;
  {
    Feldwache feld(password_guard);
    Modifierwache hande;
    try {
      _sendinput(text);
    } catch (const TeilweiseGesendet& e) {
      rest = _ausweichen(text::to_utf8(std::u32string_view(text).substr(e.zeichen)), e.grund);
    } catch (...) {
      rest = _ausweichen(text_, "block_gescheitert");
    }
  }
  _passwortstopp_buchen();
  return rest;
}

std::string TextInjector::_emit(const std::string& text, bool) {
  auto& strom = _strom_merker();
  strom.an = true;
  std::string rest;
  try {
    rest = _type(text);
  } catch (...) {
    strom.an = false;
    strom.ende = _uhr();
    throw;
  }
  strom.an = false;
  strom.ende = _uhr();
  const std::int64_t angekommen = laenge(text) - laenge(rest);
  strom.bereits += angekommen;
  bilanz->zugestellt(angekommen);
  return rest;
}

bool TextInjector::_passwortfeld_im_ziel() {
  if (!password_guard) return false;
  try {
    Feldwache feld(true);
    _vor_textsendung();
    return false;
  } catch (const PasswortfeldGestoppt&) {
    return true;
  } catch (...) {
    return false;
  }
}

void TextInjector::_passwortfeld_abrechnen() {
  _blockiere(GRUND_PASSWORTFELD);
  _pruefe_bilanz();
}

void TextInjector::_passwortstopp_buchen() {
  if (_passwortfeld_gestoppt() && grund != GRUND_PASSWORTFELD) _blockiere(GRUND_PASSWORTFELD);
}

}  // namespace quorvel::injector
