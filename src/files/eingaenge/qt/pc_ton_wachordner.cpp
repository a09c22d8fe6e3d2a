#include "files/eingaenge/qt/zustand.h"

// What the interface reads of the watched folder and the PC sound while
// neither runs on the bridge.
namespace quorvel::eingaenge::bruecke {

QString EingaengeBruecke::wachordnerPfad() const { return z_->wd_pfad; }
bool EingaengeBruecke::wachordnerAn() const { return false; }
QString EingaengeBruecke::wachordnerStatus() const { return "aus"; }
int EingaengeBruecke::wachordnerErledigt() const { return 0; }
int EingaengeBruecke::wachordnerOffen() const { return 0; }
bool EingaengeBruecke::pcTonVerfuegbar() const { return false; }
QString EingaengeBruecke::pcTonStatus() const { return "bereit"; }
QString EingaengeBruecke::pcTonFehler() const { return {}; }
QString EingaengeBruecke::pcTonText() const { return {}; }
QVariantList EingaengeBruecke::pcTonSaetze() const { return {}; }
int EingaengeBruecke::pcTonDauerS() const { return 0; }
double EingaengeBruecke::pcTonPegel() const { return 0.0; }
int EingaengeBruecke::pcTonRueckstandS() const { return 0; }

}  // namespace quorvel::eingaenge::bruecke
