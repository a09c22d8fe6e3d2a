// The microphone page's state: one record for the device the page works
// on, its read-only properties, the device switch and the time word of a
// device's last check.
#include <QDateTime>

#include <cmath>

#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/einstellungen.h"
#include "dictation/audio/audio_wahl.h"
#include "dictation/audio/erkenner.h"
#include "dictation/audio/geraete_suche.h"
#include "dictation/guards/einmessung.h"

namespace quorvel::fenster {

namespace {

// The bridge's settings as a read-only source for the store's rules.
class BrueckenQuelle final : public config::Quelle {
 public:
  explicit BrueckenQuelle(const Hauptbruecke& b) : b_(b) {}
  nlohmann::ordered_json get(const std::string& key, const nlohmann::ordered_json& vorgabe) const override {
    return b_._cfg(key, vorgabe);
  }

 private:
  const Hauptbruecke& b_;
};

}  // namespace

std::string Hauptbruecke::_einmess_name(const QVariant& wert) {
  try {
    return audio::geraet_name(_device_from_value(wert));
  } catch (...) {
    return {};
  }
}

Hauptbruecke::MikroStand& Hauptbruecke::_mikro() {
  if (mikro_stand_) return *mikro_stand_;
  MikroStand m;
  if (const auto nummer = audio_wahl::_nummer(_cfg(audio_wahl::K_WAHL, nullptr))) m.wert = QString::number(*nummer);
  m.geraet = _einmess_name(m.wert);
  mikro_stand_ = std::move(m);
  _mikro_laden();
  return *mikro_stand_;
}

void Hauptbruecke::_mikro_laden() {
  MikroStand& m = _mikro();
  bool automatisch = true;
  double hand = 0.0, schwelle = 0.0, geprueft = 0.0;
  if (!m.geraet.empty()) {
    const BrueckenQuelle quelle(*this);
    try {
      automatisch = einmessung::auto_fuer(quelle, m.geraet);
      hand = einmessung::hand_fuer(quelle, m.geraet);
      const auto gespeichert = einmessung::schwelle_fuer(quelle, m.geraet);
      schwelle = (!automatisch && hand != 0.0) ? hand : gespeichert.value_or(0.0);
      geprueft = einmessung::geprueft_fuer(quelle, m.geraet);
    } catch (...) {
      automatisch = true;
      hand = schwelle = geprueft = 0.0;
    }
  }
  m.automatisch = automatisch;
  m.hand = hand;
  m.schwelle = schwelle;
  m.geprueft = geprueft;
  // The level meter's worker reads the switch through this copy.
  mikro_auto_->store(automatisch);
}

void Hauptbruecke::mikroGeraetSetzen(const QString& wert) {
  MikroStand& m = _mikro();
  const QString neu = wert.trimmed();
  if (neu != m.wert) {
    m.wert = neu;
    m.geraet = _einmess_name(neu);
    m.audio.reset();
    m.urteil.clear();
    m.stand = QStringLiteral("bereit");
    m.fortschritt = 0.0;
    _mikro_laden();
  }
  Q_EMIT mikroProbeStandChanged();
  Q_EMIT mikroUrteilChanged();
  Q_EMIT mikroProbeDaChanged();
  Q_EMIT mikroSchwelleChanged();
  Q_EMIT mikroSchwelleAutoChanged();
  Q_EMIT mikroAutoEmpfindlichkeitChanged();
  Q_EMIT mikroGeraetGeprueftChanged();
}

QString Hauptbruecke::_mikro_zeitwort(const QVariant& zeit) {
  double s = 0.0;
  if (zeit.isValid() && !zeit.isNull() && !(zeit.typeId() == QMetaType::QString && zeit.toString().trimmed().isEmpty())) {
    bool ok = false;
    s = zeit.toDouble(&ok);
    if (!ok || !std::isfinite(s)) return {};
  }
  if (s <= 0.0) return {};
  // Beyond year 9999 there is no date to show.
  if (s > 253402300799.0) return {};
  const QDateTime wann = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(s * 1000.0));
  if (!wann.isValid()) return {};
  if (wann.date() == QDate::currentDate()) return wann.toString(QStringLiteral("HH:mm"));
  return wann.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QVariant Hauptbruecke::mikrofonStaende() const {
  QVariantMap staende;
  QVariantList liste;
  try {
    liste = availableMicrophones().toList();
  } catch (...) {
    return staende;
  }
  const BrueckenQuelle quelle(*this);
  for (const QVariant& v : liste) {
    try {
      const QString id = v.toMap().value("id").toString();
      const std::string name = _einmess_name(id);
      if (name.empty()) continue;
      const QString wort = _mikro_zeitwort(einmessung::geprueft_fuer(quelle, name));
      if (wort.isEmpty()) continue;
      staende.insert(id, QVariantMap{{"gemessen", true}, {"zeitpunkt", wort}});
    } catch (...) {
    }
  }
  return staende;
}

double Hauptbruecke::mikroPegel() { return _mikro().pegel; }
double Hauptbruecke::mikroPegelSpitze() {
  const MikroStand& m = _mikro();
  return m.pegel_spitze.value_or(m.pegel);
}
bool Hauptbruecke::mikroStimme() { return _mikro().stimme; }
bool Hauptbruecke::mikroSpracherkenner() const {
  try {
    const auto e = stimmerkenner_.load();
    return e && e->verfuegbar();
  } catch (...) {
    return false;
  }
}
QString Hauptbruecke::mikroProbeSchrittFertig() { return _mikro().probe_schritt_fertig; }
QString Hauptbruecke::mikroProbeStand() { return _mikro().stand; }
double Hauptbruecke::mikroProbeFortschritt() { return _mikro().fortschritt; }
QString Hauptbruecke::mikroUrteil() { return _mikro().urteil; }

bool Hauptbruecke::mikroLiefertTon() {
  const MikroStand& m = _mikro();
  if (!m.ton_aktiv || m.ton_zuletzt <= 0.0) return true;
  return _zeitgeber().sekunden() - m.ton_zuletzt < MIKRO_STILLE_GRENZE_S;
}

bool Hauptbruecke::mikroGeprueft() { return _mikro().geprueft > 0.0; }

QString Hauptbruecke::mikroGeraetAktiv() const {
  try {
    return QString::fromStdString(audio_wahl::laufend().name);
  } catch (...) {
    return {};
  }
}

bool Hauptbruecke::mikroProbeDa() {
  const MikroStand& m = _mikro();
  return m.audio && !m.audio->empty();
}

QString Hauptbruecke::mikroGeraetGeprueft() { return _mikro_zeitwort(_mikro().geprueft); }

}  // namespace quorvel::fenster
