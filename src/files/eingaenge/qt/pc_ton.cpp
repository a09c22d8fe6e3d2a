#include "files/eingaenge/qt/zustand.h"

// What the interface reads of the PC sound while it does not run on the
// bridge.
namespace quorvel::eingaenge::bruecke {

bool EingaengeBruecke::pcTonVerfuegbar() const { return false; }
QString EingaengeBruecke::pcTonStatus() const { return "bereit"; }
QString EingaengeBruecke::pcTonFehler() const { return {}; }
QString EingaengeBruecke::pcTonText() const { return {}; }
QVariantList EingaengeBruecke::pcTonSaetze() const { return {}; }
int EingaengeBruecke::pcTonDauerS() const { return 0; }
double EingaengeBruecke::pcTonPegel() const { return 0.0; }
int EingaengeBruecke::pcTonRueckstandS() const { return 0; }

}  // namespace quorvel::eingaenge::bruecke
