#include "dictation/injection/injector/tipp_weg.h"

#include "dictation/injection/injector/block_ausgabe.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/fluss.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/tastatur_eingabe.h"
#include "dictation/injection/injector/tippen.h"
#include "dictation/injection/injector/weg_wahl.h"

namespace quorvel::injector {
namespace {

std::string ausgang(const std::string& weg, std::size_t laenge, std::size_t offen) {
  return weg + " " + (offen ? "offen" : "griff") + " " + std::to_string(laenge - offen) + "/" +
         std::to_string(laenge) + " Zeichen";
}

}  // namespace

bool _tastenweg_zeichen(char32_t c) { return c == U'\n' || c > 0xFFFF; }

std::int64_t _strom_bereits() { return _im_strom() ? _strom_merker().bereits : 0; }

std::u32string _tippe_bloecke(std::u32string_view text) {
  std::u32string_view rest = text;
  while (!rest.empty()) {
    if (!_strict_target_ok()) return std::u32string(rest);
    std::size_t schnitt = 0;
    while (schnitt < rest.size() && !_tastenweg_zeichen(rest[schnitt])) ++schnitt;
    if (schnitt > 0) {
      try {
        _sendinput(rest.substr(0, schnitt));
      } catch (const TeilweiseGesendet& e) {
        return std::u32string(rest.substr(e.zeichen));
      } catch (...) {
        return std::u32string(rest);
      }
    }
    std::u32string_view danach = rest.substr(schnitt);
    while (!danach.empty() && _tastenweg_zeichen(danach.front())) {
      try {
        _eine_taste(danach.front());
      } catch (...) {
        return std::u32string(danach);
      }
      if (Fluss* plan = _fluss_jetzt()) plan->schritt(1, danach.front());
      danach.remove_prefix(1);
    }
    rest = danach;
  }
  return {};
}

std::u32string _type_im_fluss(std::u32string_view text, bool astral, bool lang_genug, bool einzeln) {
  std::u32string_view zeichenweg = text;
  std::u32string offen;
  // A target that passes on scan codes only would drop a block of Unicode
  // events while its window still picks up: such text goes as layout keys.
  if (lang_genug && !einzeln && (_im_strom() || !astral) &&
      !_ziel_braucht_layouttasten(_vordergrund_hwnd().value_or(0))) {
    offen = _tippe_bloecke(text);
    protokoll_zeile(ausgang("weg=block", text.size(), offen.size()));
    if (offen.empty()) return {};
    zeichenweg = offen;
  }
  const std::u32string rest = _tippe_zeichenweise(zeichenweg, einzeln ? _EINZELTASTEN_PAUSE_S : 0.0);
  protokoll_zeile(ausgang("weg=tippen", zeichenweg.size(), rest.size()));
  return rest;
}

}  // namespace quorvel::injector
