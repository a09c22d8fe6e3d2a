// The speech threshold of the microphone page's device, the staged
// per-microphone store every microphone write goes through, and the
// calibration's stream and store.
#include <cmath>

#include "app/fenster/einmess_ablage.h"
#include "app/fenster/hauptbruecke.h"
#include "dictation/guards/einmessung.h"
#include "dictation/guards/einmessung_live.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

constexpr double GLEICH = 1e-9;

}  // namespace

double Hauptbruecke::mikroSchwelle() { return _mikro().schwelle; }
bool Hauptbruecke::mikroSchwelleAuto() { return _mikro().automatisch; }

EinmessAblage& Hauptbruecke::_mikro_ablage() {
  // Every operation starts from the settings as they are now, so it never
  // writes back a map another writer has changed since.
  mikro_ablage_obj_ = std::make_shared<EinmessAblage>(einmessung::K_EINMESSUNG,
                                                      _cfg(einmessung::K_EINMESSUNG, Json::object()));
  return *mikro_ablage_obj_;
}

void Hauptbruecke::_mikro_ablage_schreiben() {
  if (!mikro_ablage_obj_) return;
  const auto ablage = std::move(mikro_ablage_obj_);
  mikro_ablage_obj_.reset();
  _set_prefs(Json{{einmessung::K_EINMESSUNG, ablage->wert()}});
  _cfg_set(einmessung::K_EINMESSUNG, ablage->wert());
}

bool Hauptbruecke::_mikro_schwelle_speichern() {
  const MikroStand& m = _mikro();
  if (m.geraet.empty()) return false;
  const bool gespeichert = einmessung::speichere_schwelle(_mikro_ablage(), m.geraet, m.automatisch, m.hand);
  if (gespeichert) {
    _mikro_ablage_schreiben();
  } else {
    mikro_ablage_obj_.reset();
  }
  return gespeichert;
}

void Hauptbruecke::mikroSchwelleAutoSetzen(bool automatisch) {
  MikroStand& m = _mikro();
  if (automatisch == m.automatisch) return;
  m.automatisch = automatisch;
  mikro_auto_->store(automatisch);
  if (!automatisch) {
    // Back to the last value set by hand, if there is one.
    if (m.hand != 0.0) m.schwelle = m.hand;
    _mikro_schwelle_speichern();
  } else {
    _mikro_schwelle_speichern();
    // The microphone's calibrated value as just stored, never a fixed one.
    std::optional<double> kalibriert;
    if (!m.geraet.empty()) {
      try {
        kalibriert = einmessung::schwelle_fuer(EinmessAblage(einmessung::K_EINMESSUNG,
                                                             _cfg(einmessung::K_EINMESSUNG, Json::object())),
                                               m.geraet);
      } catch (...) {
      }
    }
    m.schwelle = kalibriert.value_or(0.0);
  }
  Q_EMIT mikroSchwelleAutoChanged();
  Q_EMIT mikroAutoEmpfindlichkeitChanged();
  Q_EMIT mikroSchwelleChanged();
}

void Hauptbruecke::mikroSchwelleSetzen(const QVariant& wert) {
  MikroStand& m = _mikro();
  bool ok = false;
  double w = wert.toDouble(&ok);
  if (!ok || !std::isfinite(w)) return;
  w = std::min(einmessung::SCHWELLE_MAX, std::max(einmessung::SCHWELLE_MIN, w));
  if (std::fabs(w - m.hand) < GLEICH && !m.automatisch) return;
  m.hand = w;
  m.schwelle = w;
  // Moving the slider while automatic switches to by hand.
  m.automatisch = false;
  mikro_auto_->store(false);
  _mikro_schwelle_speichern();
  Q_EMIT mikroSchwelleAutoChanged();
  Q_EMIT mikroAutoEmpfindlichkeitChanged();
  Q_EMIT mikroSchwelleChanged();
}

// -- Calibration stream and store

std::unique_ptr<einmessung::LeseStrom> Hauptbruecke::_einmess_strom(const einmessung::StromAnfrage& anfrage) {
  if (einmess_strom_) return einmess_strom_(anfrage);
  return einmessung::wasapi_stream_fabrik()(anfrage);
}

bool Hauptbruecke::_einmess_speichern(const std::string& geraet, const einmessung::Ergebnis* erg) {
  if (!erg) return false;
  EinmessAblage ablage(einmessung::K_EINMESSUNG, _cfg(einmessung::K_EINMESSUNG, Json::object()));
  // The store alone decides: no result, no threshold or no device key
  // stores nothing, since a made-up threshold is worse than none.
  if (!einmessung::speichere(ablage, geraet, *erg)) return false;
  _set_prefs(Json{{einmessung::K_EINMESSUNG, ablage.wert()}});
  return true;
}

}  // namespace quorvel::fenster
