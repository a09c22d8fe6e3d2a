#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>

// The usage page's view of the usage accounting (QML context property
// "Verbrauch"): the current values, one history curve, the latest
// dictations, the page's choice of quantity and period. It computes nothing
// itself; its own decisions are the one-second refresh while the page is on
// screen, telling the sampler when the page shows, and what the page gets
// before a centre exists.
namespace quorvel::verbrauch {
class Zentrale;
}
namespace quorvel::verbrauch_messer {
class Abtaster;
}

namespace quorvel::verbrauch_bruecke {

struct Quellen {
  // The centre, or none while there is none yet; default the process-wide
  // one without building it, so the interface never waits for the file.
  std::function<std::shared_ptr<verbrauch::Zentrale>()> zentrale{};
  // The sampler; default the one of the process, started on first need.
  std::function<verbrauch_messer::Abtaster*()> abtaster{};
};

class VerbrauchBruecke : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool sichtbar READ sichtbar NOTIFY geaendert)
  Q_PROPERTY(QVariant jetzt READ jetzt NOTIFY geaendert)
  Q_PROPERTY(QString groesse READ groesse WRITE setGroesse NOTIFY wahlGeaendert)
  Q_PROPERTY(QString zeitraum READ zeitraum WRITE setZeitraum NOTIFY wahlGeaendert)

 public:
  explicit VerbrauchBruecke(std::shared_ptr<verbrauch::Zentrale> zentrale = nullptr,
                            verbrauch_messer::Abtaster* abtaster = nullptr, QObject* parent = nullptr,
                            Quellen quellen = {});

  // At the start of the program: the sampler begins measuring in the
  // background (and builds the centre on its own thread).
  void starten();

  bool sichtbar() const { return _sichtbar; }
  QVariant jetzt();
  QString groesse() const { return _groesse; }
  QString zeitraum() const { return _zeitraum; }
  void setGroesse(const QString& wert);
  void setZeitraum(const QString& wert);
  bool timer_laeuft() const { return _uhr.isActive(); }

  Q_INVOKABLE void setSichtbar(bool an);
  Q_INVOKABLE QVariant verlauf(const QString& groesse, const QString& zeitraum);
  Q_INVOKABLE QVariant diktate(int n);

 Q_SIGNALS:
  void geaendert();
  void wahlGeaendert();

 private:
  std::shared_ptr<verbrauch::Zentrale> zentrale();
  verbrauch_messer::Abtaster* abtaster_holen();

  std::shared_ptr<verbrauch::Zentrale> _z;
  verbrauch_messer::Abtaster* _abtaster;
  bool _sichtbar = false;
  QString _groesse = QStringLiteral("ram");
  QString _zeitraum = QStringLiteral("10m");
  QTimer _uhr;
  Quellen _quellen;
};

// The one bridge of a main QML bridge object, kept on it as
// "verbrauch_bruecke" so a rebuilt interface keeps the page's choice.
VerbrauchBruecke* bruecke_anhaengen(QObject& backend);

}  // namespace quorvel::verbrauch_bruecke
