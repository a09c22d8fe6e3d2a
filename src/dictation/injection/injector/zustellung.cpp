// The delivery entry: one text from the legal gate through the chain of
// paths to the automatic Enter.
#include <utility>

#include "core/text/utf8_text.h"
#include "dictation/injection/injector/ablage_rettung.h"
#include "dictation/injection/injector/einfuegen_weg.h"
#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/feldwache.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/injektor_kunde.h"
#include "dictation/injection/injector/modifikatoren.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/salat.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/injection/injector/zustell_tor.h"
#include "dictation/injection/zustellnachweis.h"

namespace quorvel::injector {
namespace {

const std::string MELDUNG_RECHTSBESTAETIGUNG = "Rechtsbestätigung fehlt. Es wird kein Text eingefügt.";

std::int64_t laenge(const std::string& text) { return static_cast<std::int64_t>(text::utf8_length(text)); }

}  // namespace

void TextInjector::insert(std::string_view text_, std::optional<platform::Hwnd> ziel_hwnd, bool strict_target,
                          std::function<bool()> still_valid) {
  StrikteBindung bindung(ziel_hwnd, strict_target, std::move(still_valid));
  Zustelltor tor;
  const std::string text(text_);
  // Before anything else happens to the target.
  const auto probe = zustellnachweis::vorher();
  zustellstatus = zustellnachweis::UNBESTAETIGT;
  _auto_enter_erlaubt = false;
  _auto_enter_hwnd.reset();
  _insert_core(text, ziel_hwnd);
  if (!blocked && bilanz->fehlend() == 0) zustellstatus = zustellnachweis::nachher(probe, text);
  if (auto_enter && _auto_enter_erlaubt && _strict_target_ok()) _auto_enter_entscheiden();
}

void TextInjector::_insert_core(const std::string& text, std::optional<platform::Hwnd> ziel_hwnd) {
  if (!_legal_allowed()) {
    // The balance stays the previous text's: nothing was asked of this one.
    blocked = true;
    grund = GRUND_RECHTSBESTAETIGUNG;
    meldung = MELDUNG_RECHTSBESTAETIGUNG;
    return;
  }
  _ausgang_zuruecksetzen();
  bilanz = _neue_bilanz("insert");
  if (text.empty()) return;
  const std::int64_t n = laenge(text);
  bilanz->gefordert(n);
  const auto ziel_verloren = [this] {
    _blockiere(GRUND_ZIEL_GEWECHSELT);
    _pruefe_bilanz();
  };
  if (!_strict_target_ok()) return ziel_verloren();
  // A window change since the recording started never stops the text (it
  // goes where the cursor is now); it only holds the Enter back.
  const auto gewechselt = [&](std::optional<platform::Hwnd> vorn) {
    return ziel_hwnd && vorn && *vorn != *ziel_hwnd;
  };
  bool fenster_gewechselt = gewechselt(_vordergrund_hwnd());

  if (const auto befund = salatbefund(text)) {
    protokoll_zeile("SALAT: " + befund.protokoll + " - die " + std::to_string(n) +
                    " Zeichen gehen NICHT ins Fenster und NICHT in die Zwischenablage");
    _salat = true;
    _blockiere(GRUND_GESCHEITERT);
    _pruefe_bilanz();
    meldung = befund.meldung;
    protokoll_zeile("meldung: " + meldung);
    return;
  }

  const std::string lage = _ziel_freimachen(ziel_hwnd);
  if (!_strict_target_ok()) return ziel_verloren();
  if (lage == ZIEL_KEINS) return _kein_ziel_retten(text);
  if (lage == ZIEL_GEHOLT) {
    const auto [haelt, vorn] = _ziel_haelt(ziel_hwnd);
    if (!haelt) return _kein_ziel_retten(text);
    fenster_gewechselt = gewechselt(vorn);
  }
  // After the last decision about the window: the field about to get the text.
  if (_passwortfeld_im_ziel()) return _passwortfeld_abrechnen();

  const auto steht_vorn = _vordergrund_hwnd();
  if (steht_vorn) _pruefe_zielrechte(*steht_vorn);
  if (!_strict_target_ok()) return ziel_verloren();
  const std::string rest = _zustellen(text);
  // A password field that took the focus during the output stops the rest
  // here: neither the clipboard nor a Ctrl+V gets it.
  if (_passwortfeld_gestoppt()) return _passwortfeld_abrechnen();
  // What was typed stays; the rest goes neither to another window nor into
  // the clipboard, and no ordered copy is made.
  if (!_strict_target_ok()) return ziel_verloren();
  if (!rest.empty()) _rette_rest(rest);
  if (_passwortfeld_gestoppt()) return _passwortfeld_abrechnen();
  _pruefe_bilanz();
  InjektorKunde kunde(*this);
  _diktat_ablegen(kunde, text);
  _auto_enter_hwnd = steht_vorn;
  _auto_enter_erlaubt =
      !blocked && !fenster_gewechselt && _strict_target_ok() && steht_vorn && _vordergrund_hwnd() == steht_vorn;
}

std::string TextInjector::_zustellen(const std::string& text) {
  const std::int64_t n = laenge(text);
  protokoll_zeile("gewaehlt=" + _wegname(method) + (strikt ? " (Zwangsmodus)" : "") + ", " + std::to_string(n) +
                  " Zeichen");
  const std::string methode = _weg_fuer_ziel(n);
  std::string rest;
  if (methode == "type") {
    rest = _type(text);
  } else if (methode == "sendinput") {
    rest = _sendinput_safe(text);
  } else {
    rest = _paste(text);
  }
  const std::int64_t zugestellt = n - laenge(rest);
  bilanz->zugestellt(zugestellt);
  protokoll_zeile("kette ab " + _wegname(methode == "type" || methode == "sendinput" ? methode : "paste") + ": " +
                  (rest.empty() ? "zugestellt" : "offen") + " " + std::to_string(zugestellt) + "/" +
                  std::to_string(n) + " Zeichen");
  return rest;
}

void TextInjector::_rette_rest(const std::string& rest) {
  InjektorKunde kunde(*this);
  // The rescue's Ctrl+V is a send like any other: it asks for password
  // fields, and the keyboard ends as the user's hands hold it.
  Feldwache feld(password_guard);
  Modifierwache haende;
  try {
    _vor_textsendung();
  } catch (const PasswortfeldGestoppt&) {
    return;  // nothing into the clipboard for a password field either
  }
  _rette_in_zwischenablage(kunde, rest, true, [] { return _ctrl_v(); });
}

void TextInjector::_auto_enter_entscheiden() {
  if (!_legal_allowed()) return _blockiere(GRUND_RECHTSBESTAETIGUNG);
  // A login form is never sent off.
  if (_passwortfeld_im_ziel()) return _blockiere(GRUND_PASSWORTFELD);
  if (!_auto_enter_hwnd || _vordergrund_hwnd() != _auto_enter_hwnd || !_strict_target_ok()) return;
  if (!_legal_allowed()) return _blockiere(GRUND_RECHTSBESTAETIGUNG);
  _enter_druecken([this] { return _auto_enter_noch_erlaubt(); });
}

StreamInject TextInjector::begin_stream(bool fliessend, std::optional<platform::Hwnd> ziel_hwnd) {
  // Taken before the reset: the balance it replaces may belong to a
  // delivery still running.
  Zustelltor tor;
  _strom_start(fliessend);
  return StreamInject(*this, ziel_hwnd, std::move(tor));
}

}  // namespace quorvel::injector
