#include "dictation/injection/injector/strom_inject.h"

#include <utility>

#include "core/text/utf.h"
#include "dictation/injection/injector/ablage_rettung.h"
#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/injektor_kunde.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/rueckhalt.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/injection/injector/weg_wahl.h"

namespace quorvel::injector {
namespace {

const std::string MELDUNG_KONTO = "Rechtsbestätigung fehlt oder das Konto wurde gewechselt.";
const std::string MELDUNG_BESTAETIGUNG = "Die erforderliche Bestätigung fehlt.";

std::string zahl(std::size_t n) { return std::to_string(n); }

}  // namespace

StreamInject::StreamInject(TextInjector& injector, std::optional<platform::Hwnd> ziel_hwnd, Zustelltor tor)
    : inj(injector), tor_(std::move(tor)) {
  _zustellprobe = zustellnachweis::vorher();
  _legal_owner = inj._legal_subject();
  inj.zustellstatus = zustellnachweis::UNBESTAETIGT;
  _hwnd = _foreground();
  const auto ziel = ziel_hwnd ? ziel_hwnd : _hwnd;
  if (ziel && !_ist_eigenes_fenster(*ziel)) _ziel = ziel;
  // Never stops the stream; a later shortfall then names the cause.
  if (_hwnd) _pruefe_zielrechte(*_hwnd);
}

std::optional<platform::Hwnd> StreamInject::_foreground() { return _vordergrund_hwnd(); }

bool StreamInject::append(std::string_view text_) {
  if (aborted || text_.empty() || !tor_.haelt()) return !aborted && tor_.haelt();
  const std::u32string text = text::from_utf8(text_);
  if (!inj._legal_allowed() || (!_legal_owner.empty() && inj._legal_subject() != _legal_owner)) {
    aborted = blocked = true;
    grund = GRUND_RECHTSBESTAETIGUNG;
    meldung = MELDUNG_KONTO;
    return false;
  }
  if (const auto vorn = _foreground(); _hwnd && vorn != _hwnd) {
    if (!fenster_gewechselt) {
      protokoll_zeile("strom: Fenster gewechselt, wird am Cursor weitergeschrieben (kein automatisches Absenden)");
    }
    fenster_gewechselt = true;
    _hwnd = vorn;
  }
  if (!_ziel_pruefen(text)) return false;
  if (inj._passwortfeld_im_ziel()) {
    aborted = blocked = true;
    grund = GRUND_PASSWORTFELD;
    return false;
  }
  const std::u32string pending = _halde + text;
  if (const auto befund = salatbefund(pending, _lauf, _schwanz, _fenstertext())) {
    protokoll_zeile("SALAT im Strom: " + befund.protokoll +
                    " - der Strom endet hier, das Stueck geht NICHT ins Fenster und NICHT in die Zwischenablage (" +
                    zahl(_halde.size()) + " Zeichen Rueckhalt werden mit verworfen, sie stehen im Verlauf)");
    _halde.clear();
    aborted = blocked = true;
    inj._salat = true;
    inj._blockiere(GRUND_GESCHEITERT);
    grund = inj.grund;
    meldung = befund.meldung;
    inj.meldung = meldung;
    protokoll_zeile("meldung: " + meldung);
    return false;
  }
  const std::size_t ab = rueckhalt_ab(pending, _schwanz, _lauf);
  const std::u32string frei = pending.substr(0, ab);
  _halde = pending.substr(ab);
  if (!_halde.empty()) {
    protokoll_zeile("Rueckhalt: " + zahl(_halde.size()) +
                    " Zeichen warten auf das naechste Stueck - sie koennten noch eine Wiederholung werden");
  }
  // Only the new piece: a tail inside `pending` was counted with its own.
  inj.bilanz->gefordert(static_cast<std::int64_t>(text.size()));
  _lauf = _laufmass(frei, _lauf).ende;
  return _ausgeben(frei);
}

bool StreamInject::_ziel_pruefen(std::u32string_view text) {
  std::string lage = inj._ziel_freimachen(_ziel);
  if (lage == TextInjector::ZIEL_GEHOLT) {
    const auto [haelt, vorn] = inj._ziel_haelt(_ziel);
    if (!haelt) {
      lage = TextInjector::ZIEL_KEINS;
    } else if (vorn && vorn != _ziel) {
      if (!fenster_gewechselt) {
        protokoll_zeile(
            "strom: in der Luecke kam ein anderes fremdes Fenster nach vorn - dort wird am Cursor "
            "weitergeschrieben, aber nicht abgesendet");
      }
      fenster_gewechselt = true;
    }
  }
  if (lage == TextInjector::ZIEL_GEHOLT) {
    protokoll_zeile("strom: es wird im gemerkten Zielfenster weitergeschrieben");
    _hwnd = _ziel;
    return true;
  }
  if (lage != TextInjector::ZIEL_KEINS) return true;
  // The beginning already stands in a window: the open text is only left
  // for the user, never inserted.
  protokoll_zeile("strom: kein Einfuegeziel - der Strom endet hier, " + zahl(_halde.size() + text.size()) +
                  " Zeichen werden abgelegt");
  std::u32string rest = std::exchange(_halde, {});
  rest += text;
  _rest_ablegen(rest);
  return false;
}

bool StreamInject::_legal_still_allowed() {
  if (inj._legal_allowed() && (_legal_owner.empty() || inj._legal_subject() == _legal_owner)) return true;
  aborted = blocked = true;
  grund = inj.grund = GRUND_RECHTSBESTAETIGUNG;
  meldung = inj.meldung = MELDUNG_BESTAETIGUNG;
  return false;
}

bool StreamInject::_ausgeben(const std::u32string& frei) {
  if (!_legal_still_allowed()) return false;
  if (frei.empty()) return true;
  const std::u32string rest = text::from_utf8(inj._emit(text::to_utf8(frei), false));
  if (inj.grund == GRUND_PASSWORTFELD) {
    _passwortstopp();
    return false;
  }
  if (!rest.empty()) {
    _rest_ablegen(rest + std::exchange(_halde, {}));
    return false;
  }
  _stuecke.push_back(frei);
  _schwanz += frei;
  if (_schwanz.size() > SALAT_SCHWANZ) _schwanz.erase(0, _schwanz.size() - SALAT_SCHWANZ);
  _etwas_ausgegeben = true;
  return true;
}

void StreamInject::_passwortstopp() {
  aborted = blocked = true;
  grund = GRUND_PASSWORTFELD;
  inj._passwortfeld_abrechnen();
  meldung = inj.meldung;
}

void StreamInject::_rest_ablegen(const std::u32string& rest) {
  InjektorKunde kunde(inj);
  _rette_in_zwischenablage(kunde, text::to_utf8(rest), false, {});
  _rest_gerettet = aborted = blocked = true;
  grund = inj.grund;
  inj._pruefe_bilanz();
  meldung = inj.meldung;
}

std::u32string StreamInject::_fenstertext() const {
  std::u32string alles;
  for (const auto& s : _stuecke) alles += s;
  return alles;
}

void StreamInject::end() {
  if (!tor_.haelt()) return;  // ended before
  _legal_still_allowed();
  if (!_halde.empty() && !aborted) {
    if (const auto vorn = _foreground(); _hwnd && vorn != _hwnd) {
      fenster_gewechselt = true;
      _hwnd = vorn;
    }
    if (_ziel_pruefen({})) {
      if (inj._passwortfeld_im_ziel()) {
        aborted = blocked = true;
        grund = GRUND_PASSWORTFELD;
        inj._blockiere(GRUND_PASSWORTFELD);
      } else {
        const std::u32string frei = std::exchange(_halde, {});
        protokoll_zeile("Rueckhalt am Diktatende aufgeloest: " + zahl(frei.size()) +
                        " Zeichen gehen jetzt ins Fenster");
        _ausgeben(frei);
      }
    }
  }
  if (!_halde.empty()) {
    protokoll_zeile("Rueckhalt verworfen (" + (grund.empty() ? std::string("abgebrochen") : grund) +
                    "): " + zahl(_halde.size()) + " Zeichen - sie stehen im Verlauf");
    _halde.clear();
  }
  const std::int64_t fehlend = inj._pruefe_bilanz();
  if (fehlend != 0 && !aborted) {
    aborted = blocked = true;
    grund = inj.grund;
  }
  meldung = inj.meldung;
  const std::string fenstertext = text::to_utf8(_fenstertext());
  InjektorKunde kunde(inj);
  _diktat_ablegen(kunde, fenstertext);
  if (!aborted && !fenster_gewechselt && inj.bilanz->fehlend() == 0) {
    inj.zustellstatus = zustellnachweis::nachher(_zustellprobe, fenstertext);
  }
  if (inj.auto_enter && !aborted && _etwas_ausgegeben && !fenster_gewechselt) {
    // Each check may end without an Enter; after the wait they are asked
    // once more, right before the key.
    const auto bleibt = [this] {
      if (!_legal_still_allowed()) return false;
      const auto vorn = _foreground();
      if (!vorn || !_hwnd || vorn != _hwnd) {
        fenster_gewechselt = true;
        return false;
      }
      if (inj._passwortfeld_im_ziel()) {
        aborted = blocked = true;
        grund = GRUND_PASSWORTFELD;
        inj._blockiere(GRUND_PASSWORTFELD);
        return false;
      }
      if (_foreground() != _hwnd) {
        fenster_gewechselt = true;
        return false;
      }
      return _legal_still_allowed() && _strict_target_ok();
    };
    if (bleibt()) TextInjector::_enter_druecken(bleibt);
  }
  tor_.freigeben();
}

}  // namespace quorvel::injector
