#include <QMetaMethod>
#include <QUrl>

#include <mutex>

#include "core/logging.h"
#include "files/eingaenge/formate.h"
#include "files/eingaenge/qt/zustand.h"

namespace quorvel::eingaenge::bruecke {
namespace {

struct Modul {
  std::mutex sperre;
  EingaengeBruecke* instanz = nullptr;
  std::vector<Lieferung> vorlauf;
};

Modul& modul() {
  static Modul m;
  return m;
}

formate::Eintrag eintrag_aus(const QVariant& wert) {
  if (wert.metaType() == QMetaType::fromType<QUrl>()) {
    const QUrl url = wert.toUrl();
    return {std::nullopt, url.isLocalFile() ? url.toLocalFile().toStdString() : std::string()};
  }
  return formate::als_text(wert.toString().toStdString());
}

}  // namespace

std::vector<Lieferung> _anmelden(EingaengeBruecke* b) {
  auto& m = modul();
  std::lock_guard l(m.sperre);
  m.instanz = b;
  return std::exchange(m.vorlauf, {});
}

void _abmelden(EingaengeBruecke* b) {
  auto& m = modul();
  std::lock_guard l(m.sperre);
  if (m.instanz == b) m.instanz = nullptr;
}

void _zuruecksetzen() {
  auto& m = modul();
  std::lock_guard l(m.sperre);
  m.instanz = nullptr;
  m.vorlauf.clear();
}

void von_aussen(const std::vector<std::string>& dateien, const std::string& quelle) {
  if (dateien.empty()) return;
  auto& m = modul();
  std::lock_guard l(m.sperre);
  // One line per hand-over, with the count only (the
  // names stay out of the log); at warning level, as the log file keeps no
  // lower one and a hand-over is what support asks about first.
  auto& kanal = logging::get("eingaenge");
  if (!m.instanz) {
    m.vorlauf.emplace_back(dateien, quelle);
    kanal.warning("[eingaenge] {} Datei(en) warten auf die Oberflaeche", dateien.size());
    return;
  }
  kanal.warning("[eingaenge] {} Datei(en) angekommen", dateien.size());
  QVariantList liste;
  for (const auto& d : dateien) liste.append(QString::fromStdString(d));
  // Emitted under the lock, which the bridge's destructor takes too, so the
  // signal never meets a bridge half gone; the connection is queued, so this
  // only posts an event and never waits for dateienAnnehmen.
  Q_EMIT m.instanz->_von_aussen(liste, QString::fromStdString(quelle));
}

QVariantMap EingaengeBruecke::dateienAnnehmen(const QVariantList& urlsOderPfade, const QString& quelle) {
  std::vector<formate::Eintrag> eintraege;
  eintraege.reserve(static_cast<std::size_t>(urlsOderPfade.size()));
  for (const auto& w : urlsOderPfade) eintraege.push_back(eintrag_aus(w));
  const auto [angenommen, abgelehnt] = formate::sortiere(eintraege);
  QVariantList ab;
  for (const auto& a : abgelehnt) {
    ab.append(QVariantMap{{"pfad", QString::fromStdString(a.pfad)}, {"grund", QString::fromStdString(a.grund)}});
  }
  QVariantList an;
  for (const auto& p : angenommen) an.append(QString::fromStdString(p));
  if (an.isEmpty()) return {{"angenommen", QVariantList()}, {"abgelehnt", ab}};
  // Counts connections made from QML as well.
  if (!isSignalConnected(QMetaMethod::fromSignal(&EingaengeBruecke::dateienFuerUmwandler))) {
    for (const auto& p : an) {
      if (!z_->offen.contains(p.toString())) z_->offen.append(p.toString());
    }
    Q_EMIT offeneGeaendert();
  }
  Q_EMIT dateienFuerUmwandler(an, quelle.isNull() ? QString("") : quelle);
  return {{"angenommen", an}, {"abgelehnt", ab}};
}

QVariantList EingaengeBruecke::offeneAbholen() {
  const QStringList genommen = std::exchange(z_->offen, {});
  if (!genommen.isEmpty()) Q_EMIT offeneGeaendert();
  QVariantList liste;
  for (const auto& p : genommen) liste.append(p);
  return liste;
}

int EingaengeBruecke::offeneZahl() const { return static_cast<int>(z_->offen.size()); }

}  // namespace quorvel::eingaenge::bruecke
