#include "dictation/injection/injector/block_ausgabe.h"

#include <algorithm>
#include <string>

#include "dictation/injection/injector/bilanz.h"
#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/feldwache.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/fluss.h"
#include "dictation/injection/injector/modifikatoren.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/tastatur_eingabe.h"
#include "dictation/injection/injector/tippen.h"
#include "dictation/injection/injector/weg_wahl.h"
#include "platform/backend.h"

namespace quorvel::injector {
namespace {

std::string n(std::size_t wert) { return std::to_string(wert); }

}  // namespace

void _sendinput(std::u32string_view text) {
  if (!_strict_target_ok()) throw TeilweiseGesendet(0, GRUND_ZIEL_GEWECHSELT);
  _release_modifiers();
  if (!_win32_eingabe()) _kein_sendinput();
  if (text.empty()) return;
  const std::string laenge = n(text.size());

  const auto windows = platform::window_api();
  std::optional<Hwnd> hwnd = _vordergrund_hwnd();
  if (_ziel_nur_einzeltasten(hwnd.value_or(0))) {
    protokoll_zeile("weg=block: Ziel ist der Windows-Editor, " + laenge + " Zeichen einzeln mit Pause statt im Block");
    const auto rest = _tippe_zeichenweise(text, _EINZELTASTEN_PAUSE_S);
    if (!rest.empty()) throw TeilweiseGesendet(text.size() - rest.size());
    return;
  }

  const std::u32string ganz(text);
  std::size_t fertig = 0, stueckgroesse = _STUECK;
  Fluss* fluss = _fluss_jetzt();
  const std::size_t je_blick = windows ? windows->characters_per_focus_look() : 0;
  while (fertig < text.size()) {
    if (!_strict_target_ok()) throw TeilweiseGesendet(fertig, GRUND_ZIEL_GEWECHSELT);
    const auto jetzt = _vordergrund_hwnd();
    if (_fenster_gewechselt(hwnd, jetzt)) {
      protokoll_zeile("weg=block gestoppt nach " + n(fertig) + "/" + laenge + " Zeichen: Fenster gewechselt");
      throw TeilweiseGesendet(fertig);
    }
    if (jetzt) hwnd = jetzt;
    if (!hwnd && windows) {
      protokoll_zeile("weg=block offen nach " + n(fertig) + "/" + laenge + " Zeichen: kein Fenster vorn, das sie bekaeme");
      throw TeilweiseGesendet(fertig);
    }
    if (!_modifier_frei("weg=block")) throw TeilweiseGesendet(fertig, "taste_gehalten");

    std::size_t ende = _stueck_ende(ganz, fertig, stueckgroesse, fluss);
    if (je_blick) ende = std::min(ende, fertig + je_blick);
    const std::u32string_view stueck = text.substr(fertig, ende - fertig);
    std::size_t angenommen = 0;
    std::uint32_t fehler = 0;
    try {
      std::tie(angenommen, fehler) = _sende_zeichen(stueck);
    } catch (const TeilweiseGesendet&) {
      throw;
    } catch (const PasswortfeldGestoppt&) {
      throw TeilweiseGesendet(fertig, GRUND_PASSWORTFELD);
    } catch (const std::exception& e) {
      protokoll_zeile("weg=block Fehler nach " + n(fertig) + "/" + laenge + " Zeichen: " + e.what());
      throw TeilweiseGesendet(fertig);
    }
    if (angenommen < stueck.size()) {
      protokoll_zeile("weg=block offen nach " + n(fertig + angenommen) + "/" + laenge + " Zeichen (Win32-Fehler " +
                      std::to_string(fehler) + ")");
      throw TeilweiseGesendet(fertig + angenommen);
    }

    const double start = _uhr();
    const std::string status = _abgeholt(hwnd);
    const double dauer = _uhr() - start;
    if (fluss && dauer > _FLUSS_TRAEGE_S) fluss = nullptr;
    if (status != PUMPT_JA) {
      protokoll_zeile("weg=block gestoppt nach " + n(fertig) + "/" + laenge + " Zeichen: " + _ausfalltext(status));
      throw TeilweiseGesendet(fertig);
    }
    fertig += stueck.size();
    if (fluss) fluss->schritt(static_cast<std::int64_t>(stueck.size()), stueck.back());
    stueckgroesse = _naechstes_stueck(stueckgroesse, dauer);
  }
}

}  // namespace quorvel::injector
