#include "files/konverter/ziele_tonwerk/text_aus_bild.h"
#include "files/konverter/ziele_tonwerk/werke.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

namespace quorvel::konverter::ziele_tonwerk {

std::map<std::string, arbeiter::Arbeiter> ARBEITER() {
  std::map<std::string, arbeiter::Arbeiter> a;
  a["untertitel"] = umhuellt("_untertitel", untertitel);
  a["aufraeumen"] = umhuellt("_aufraeumen", aufraeumen);
  a["text_aus_bild"] = umhuellt("_text_aus_bild", text_aus_bild);
  a["schnitt"] = umhuellt("_schnitt", schnitt);
  a["stille"] = umhuellt("_stille", stille);
  a["vorlesen"] = umhuellt("_vorlesen", vorlesen);
  a["uebersetzt_hoeren"] = umhuellt("_uebersetzt_hoeren", uebersetzt_hoeren);
  return a;
}

}  // namespace quorvel::konverter::ziele_tonwerk
