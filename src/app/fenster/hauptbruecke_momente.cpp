#include "app/fenster/hauptbruecke.h"
#include "ui/lichtring/qt/momente_bruecke.h"

namespace quorvel::fenster {

// The recording's display level: read by the start page's level and by the
// moments bridge's tick, which this hands it to (making the bridge of this
// main bridge if the fitting has not made it yet).
void Hauptbruecke::pegel_quelle_setzen(std::function<double()> quelle) {
  start_pegel_quelle_ = std::move(quelle);
  ui_qml::momente_bruecke::pegel_quelle_setzen(*this, [this] { return QVariant(start_pegel()); });
}

}  // namespace quorvel::fenster
