// Which window gets the text, decided right before the first character.
#include "dictation/injection/injector/ablage_rettung.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/fokus_wache.h"
#include "dictation/injection/injector/injektor_kunde.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/text_injector.h"

namespace quorvel::injector {

std::string TextInjector::_ziel_freimachen(std::optional<platform::Hwnd> ziel_hwnd) {
  const auto vorn = _vordergrund_hwnd();
  // The user's cursor stands in a foreign window now, whatever was
  // remembered: the text goes there.
  if (!vorn || !_ist_eigenes_fenster(*vorn)) return ZIEL_FREI;
  if (_eigenes_eingabefeld_fokussiert(vorn)) {
    protokoll_zeile("Ziel ist ein Eingabefeld von Quorvel selbst - dort steht der Cursor, dort wird eingefuegt");
    return ZIEL_EIGENES_FELD;
  }
  const auto keins = [](const std::string& warum) {
    protokoll_zeile("kein Einfuegeziel: " + warum);
    return ZIEL_KEINS;
  };
  if (!ziel_hwnd || *ziel_hwnd == 0) {
    return keins("Quorvels eigenes Fenster steht vorn, und beim Aufnahmestart wurde keines gemerkt");
  }
  if (_ist_eigenes_fenster(*ziel_hwnd)) {
    return keins("gemerkt war Quorvels eigenes Fenster, und dort hat jetzt kein Eingabefeld den Fokus");
  }
  if (!_fenster_lebt(*ziel_hwnd)) {
    return keins("das beim Aufnahmestart gemerkte Fenster gibt es nicht mehr oder es ist unsichtbar");
  }
  if (_fenster_minimiert(*ziel_hwnd)) {
    return keins("das gemerkte Fenster liegt minimiert in der Leiste, dort steht kein Cursor");
  }
  if (!_nach_vorn_holen(*ziel_hwnd)) {
    return keins("das gemerkte Fenster liess sich nicht nach vorn holen, Quorvel steht weiter vorn");
  }
  protokoll_zeile(
      "eigenes Fenster stand vorn - das beim Aufnahmestart gemerkte Zielfenster ist wieder vorn, es wird dort "
      "eingefuegt");
  return ZIEL_GEHOLT;
}

std::pair<bool, std::optional<platform::Hwnd>> TextInjector::_ziel_haelt(std::optional<platform::Hwnd> ziel_hwnd) {
  const auto vorn = _vordergrund_hwnd();
  // Only the program's own window without a field of its own does harm;
  // whether the window is still the remembered one is the caller's matter.
  if (!vorn || vorn == ziel_hwnd || !_ist_eigenes_fenster(*vorn) || _eigenes_eingabefeld_fokussiert(vorn)) {
    return {true, vorn};
  }
  protokoll_zeile(
      "kein Einfuegeziel: zwischen dem Holen und dem ersten Zeichen kam Quorvels eigenes Fenster wieder nach vorn");
  return {false, vorn};
}

void TextInjector::_kein_ziel_retten(const std::string& text) {
  InjektorKunde kunde(*this);
  _kein_ziel = true;
  // No Ctrl+V: it would land in the very window that was just ruled out.
  _rette_in_zwischenablage(kunde, text, false, {});
  _pruefe_bilanz();
  _diktat_ablegen(kunde, text);
}

}  // namespace quorvel::injector
