// The start state of a streamed dictation.
#include <mutex>

#include "dictation/injection/injector/fluss.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/injection/injector/weg_wahl.h"
#include "dictation/injection/injector/zwischenablage_rueckweg.h"

namespace quorvel::injector {

void TextInjector::_ausgang_zuruecksetzen() {
  blocked = false;
  grund.clear();
  meldung.clear();
  _rest_in_ablage = false;
  _salat = false;
  _kein_ziel = false;
  {
    auto& weg = _rueckweg();
    std::lock_guard guard(weg.lock);
    weg.letzte.reset();
  }
  _bestellte_kopie.reset();
  _wahl_zuruecksetzen();
}

void TextInjector::_strom_start(bool fliessend) {
  // With streamed insertion chosen no insert runs at all, so a reason left
  // over from an earlier piece would make every later silent dictation look
  // like a failed one.
  _ausgang_zuruecksetzen();
  bilanz = _neue_bilanz("strom");
  zustellstatus = "unbestaetigt";
  _strom_merker_zuruecksetzen();
  protokoll_zeile("strom beginnt, gewaehlt=" + (fliessend ? std::string("fliessend") : _wegname(method)));
  if (!fliessend) _weiche("type", "strom");
}

}  // namespace quorvel::injector
