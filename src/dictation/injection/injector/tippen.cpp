#include "dictation/injection/injector/tippen.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "dictation/injection/injector/bilanz.h"
#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/feldwache.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/fluss.h"
#include "dictation/injection/injector/modifikatoren.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/tastatur_eingabe.h"
#include "dictation/injection/injector/weg_wahl.h"
#include "platform/backend.h"

namespace quorvel::injector {
namespace {

platform::INPUT unicode_ereignis(std::uint16_t einheit, bool hoch) {
  const auto e = _tasten_ereignis(0, einheit, KEYEVENTF_UNICODE | (hoch ? KEYEVENTF_KEYUP : 0));
  if (!e) _kein_sendinput();
  return *e;
}

void warten(double sekunden) { _fluss_schlaf(sekunden); }

std::string n(std::size_t wert) { return std::to_string(wert); }

}  // namespace

ZeichenAbgelehnt::ZeichenAbgelehnt(std::uint32_t fehler)
    : std::system_error(std::error_code(static_cast<int>(fehler), std::system_category())),
      text_("SendInput nahm das Zeichen nicht an (Win32-Fehler " + std::to_string(fehler) + ")") {}

void _kein_sendinput() {
  throw std::system_error(
      std::error_code(static_cast<int>(platform::ERROR_CALL_NOT_IMPLEMENTED), std::system_category()),
      "SendInput gibt es nur unter Windows");
}

std::string _abgeholt(std::optional<Hwnd> hwnd) {
  auto windows = platform::window_api();
  // Keys sent while no window stood in front reached nobody.
  if (windows && !hwnd.value_or(0)) return PUMPT_STUMM;
  if (windows && !windows->is_window(*hwnd).value) return PUMPT_STUMM;
  const std::string status = _abholstatus(hwnd.value_or(0));
  // A window that went away while it was asked leaves the probe with a
  // stale handle, which blames nobody and so reads as picked up: only a
  // window that is still there has answered for the piece.
  if (windows && status == PUMPT_JA && !windows->is_window(*hwnd).value) return PUMPT_STUMM;
  return status;
}

std::pair<std::size_t, std::uint32_t> _sende_zeichen(std::u32string_view stueck) {
  _vor_textsendung();
  Ereignisse ereignisse;
  std::vector<std::uint32_t> enden;
  for (const char32_t ch : stueck) {
    for (const std::uint16_t einheit : _utf16_einheiten(ch)) {
      ereignisse.push_back(unicode_ereignis(einheit, false));
      ereignisse.push_back(unicode_ereignis(einheit, true));
    }
    enden.push_back(static_cast<std::uint32_t>(ereignisse.size()));
  }
  try {
    const auto erster = _sende_roh(ereignisse);
    std::uint32_t gesendet = erster.gesendet;
    if (gesendet >= ereignisse.size()) return {stueck.size(), 0};
    std::size_t zugestellt =
        static_cast<std::size_t>(std::count_if(enden.begin(), enden.end(), [&](auto e) { return e <= gesendet; }));
    // A key-down went out without its key-up.
    if (gesendet % 2 == 1 && _tasten_hoch(stueck.substr(zugestellt, 1))) {
      ++gesendet;
      if (gesendet == enden[zugestellt]) ++zugestellt;
    }
    // A character above U+FFFF whose high unit went out and whose low one
    // did not: the target holds half a character until the rest follows.
    const std::uint32_t anfang = zugestellt == 0 ? 0 : enden[zugestellt - 1];
    if (zugestellt < stueck.size() && anfang < gesendet && gesendet % 2 == 0) {
      const Ereignisse rest(ereignisse.begin() + gesendet, ereignisse.begin() + enden[zugestellt]);
      std::uint32_t genommen = 0;
      try {
        genommen = _sende_roh(rest).gesendet;
      } catch (...) {
        genommen = 0;
      }
      if (genommen >= rest.size()) {
        ++zugestellt;
      } else if (genommen % 2 == 1) {
        _tasten_hoch(stueck.substr(zugestellt, 1));
      }
    }
    return {zugestellt, erster.fehler};
  } catch (...) {
    _tasten_hoch(stueck);
    throw;
  }
}

bool _tasten_hoch(std::u32string_view zeichen) {
  if (zeichen.empty()) return true;
  std::vector<std::uint16_t> einheiten;
  for (const char32_t ch : zeichen) {
    for (const std::uint16_t e : _utf16_einheiten(ch)) einheiten.push_back(e);
  }
  std::string letzter;
  for (int versuch = 0; versuch < _HOCH_VERSUCHE; ++versuch) {
    try {
      Ereignisse hoch;
      for (const std::uint16_t e : einheiten) hoch.push_back(unicode_ereignis(e, true));
      const auto r = _sende_roh(hoch);
      if (r.gesendet == hoch.size()) return true;
      letzter = r.fehler ? std::to_string(r.fehler) : "";
    } catch (const std::exception& e) {
      letzter = e.what();
    }
  }
  protokoll_zeile("ACHTUNG: " + n(einheiten.size()) + " Taste(n) blieben unten (" +
                  (letzter.empty() ? std::string("unbekannt") : letzter) + ") - Windows koennte sie wiederholen");
  return false;
}

void _eine_taste(char32_t ch, bool layout) {
  if (ch == U'\r' || ch == U'\n' || layout) {
    _vor_textsendung();
    const auto r = _kbd().type(ch);
    // A key the keyboard controller could not put out did not arrive.
    if (!r.value) throw ZeichenAbgelehnt(r.last_error);
    return;
  }
  const auto [angekommen, fehler] = _sende_zeichen(std::u32string_view(&ch, 1));
  if (angekommen < 1) throw ZeichenAbgelehnt(fehler);
}

std::u32string _tippe_zeichenweise(std::u32string_view text, double pause) {
  const std::optional<Hwnd> hwnd = _vordergrund_hwnd();
  if (!hwnd && platform::window_api()) {
    protokoll_zeile("weg=tippen offen 0/" + n(text.size()) + " Zeichen: kein Fenster vorn, das sie bekaeme");
    return std::u32string(text);
  }
  const bool layout = _ziel_braucht_layouttasten(hwnd.value_or(0));
  Fluss* fluss = pause > 0 ? nullptr : _fluss_jetzt();
  std::size_t geschrieben = 0, bestaetigt = 0, stueckgroesse = _STUECK, naechste_frage = 0;
  double dauer = 0.0;
  const std::string laenge = n(text.size());

  auto holt_noch_ab = [&](const std::string& wo) {
    const auto jetzt = _vordergrund_hwnd();
    const std::string offen = n(geschrieben - bestaetigt);
    if (_fenster_gewechselt(hwnd, jetzt)) {
      protokoll_zeile("weg=tippen " + wo + " " + n(bestaetigt) + "/" + laenge +
                      " Zeichen: Fenster gewechselt, das alte kann nichts mehr bestaetigen (" + offen +
                      " unbestaetigt)");
      return false;
    }
    const double start = _uhr();
    // No window in front now: only the one typed into can confirm.
    const std::string status = _abgeholt(jetzt ? jetzt : hwnd);
    dauer = _uhr() - start;
    if (status == PUMPT_JA) return true;
    protokoll_zeile("weg=tippen " + wo + " " + n(bestaetigt) + "/" + laenge + " Zeichen: " + _ausfalltext(status) +
                    " (" + offen + " unbestaetigt)");
    return false;
  };

  try {
    for (; geschrieben < text.size();) {
      // A modifier the keyboard repeated while this group ran would turn
      // the next character into a shortcut: the group ends here.
      if (geschrieben == naechste_frage || _gedrueckter_modifier()) {
        if (geschrieben != 0) {
          if (!holt_noch_ab("gestoppt nach")) return std::u32string(text.substr(bestaetigt));
          bestaetigt = geschrieben;
          stueckgroesse = _naechstes_stueck(stueckgroesse, dauer);
        }
        if (!_modifier_frei("weg=tippen")) return std::u32string(text.substr(bestaetigt));
        naechste_frage = geschrieben + stueckgroesse;
      }
      // Right before the key: a group's pickup probe may have taken long
      // enough for the user to bring another window forward.
      if (!_strict_target_ok()) break;
      const char32_t ch = text[geschrieben];
      _eine_taste(ch, layout);
      ++geschrieben;
      if (pause > 0) {
        warten(pause);
      } else if (fluss) {
        fluss->schritt(1, ch);
      }
    }
  } catch (...) {
    // The plain way: no probes, no pacing, the failed character once more.
    for (; geschrieben < text.size() && _strict_target_ok(); ++geschrieben) {
      try {
        _eine_taste(text[geschrieben], layout);
      } catch (...) {
        break;
      }
      if (pause > 0) warten(pause);
    }
    protokoll_zeile("weg=tippen Fehler, weiter ab " + n(geschrieben) + "/" + laenge + " Zeichen (bestaetigt: " +
                    n(bestaetigt) + ")");
  }
  if (geschrieben > bestaetigt && holt_noch_ab("offen ab")) bestaetigt = geschrieben;
  return std::u32string(text.substr(bestaetigt));
}

}  // namespace quorvel::injector
