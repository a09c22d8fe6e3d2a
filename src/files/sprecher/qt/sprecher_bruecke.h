#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <nlohmann/json_fwd.hpp>

// The QML object "Sprecher": whether speaker separation is offered and
// ready, the model download, the user's own voice model, the cloud
// consent, separation runs of recordings in the session library and the
// speaker edits. It keeps the run state; slow work runs on its own threads
// ("sprecher", "sprecher-modelle"), which report only through events queued
// into the interface thread, where reports of an abandoned run are dropped
// by their run number.
namespace quorvel::sprecher::qt {

struct Teile;
struct Ereignis;
class Lokal;

class SprecherBruecke : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool stimmenTrennenAngeboten READ stimmenTrennenAngeboten CONSTANT)
  Q_PROPERTY(bool bereit READ bereit NOTIFY zustandGeaendert)
  Q_PROPERTY(bool laeuft READ laeuft NOTIFY zustandGeaendert)
  Q_PROPERTY(double fortschritt READ fortschritt NOTIFY zustandGeaendert)
  Q_PROPERTY(QString phase READ phase NOTIFY zustandGeaendert)
  Q_PROPERTY(bool cloudMoeglich READ cloudMoeglich NOTIFY zustandGeaendert)
  Q_PROPERTY(QVariantList palette READ palette CONSTANT)
  Q_PROPERTY(bool modelleLadbar READ modelleLadbar NOTIFY zustandGeaendert)
  Q_PROPERTY(bool modelleLadenLaeuft READ modelleLadenLaeuft NOTIFY zustandGeaendert)
  Q_PROPERTY(double modelleLadeFortschritt READ modelleLadeFortschritt NOTIFY zustandGeaendert)
  Q_PROPERTY(QVariantMap modellStatus READ modellStatus NOTIFY zustandGeaendert)
  Q_PROPERTY(QVariantMap eigenesModell READ eigenesModell NOTIFY eigenesGeaendert)
  Q_PROPERTY(bool cloudZugestimmt READ cloudZugestimmt NOTIFY zustandGeaendert)

 public:
  explicit SprecherBruecke(const Teile& teile, QObject* parent = nullptr);
  // Cancels every run and waits a bounded time for each worker.
  ~SprecherBruecke() override;

  bool stimmenTrennenAngeboten() const;
  bool bereit();
  bool laeuft() const { return laeuft_; }
  double fortschritt() const { return fortschritt_; }
  QString phase() const { return phase_; }
  bool cloudMoeglich() const;
  QVariantList palette() const;
  bool modelleLadbar() const;
  bool modelleLadenLaeuft() const { return modelle_laden_laeuft_; }
  double modelleLadeFortschritt() const { return lade_anteil_; }
  QVariantMap modellStatus();
  QVariantMap eigenesModell() const;
  bool cloudZugestimmt() const;

  Q_INVOKABLE void modelleLaden();
  Q_INVOKABLE QString eigenesModellSetzen(const QString& pfad);
  Q_INVOKABLE void eigenesModellEntfernen();
  Q_INVOKABLE void starten(const QString& sitzung_id, int anzahl, const QString& weg);
  Q_INVOKABLE void abbrechen();
  Q_INVOKABLE void neuRechnen(const QString& sitzung_id, int anzahl);
  Q_INVOKABLE QVariantList liste(const QString& sitzung_id) const;
  Q_INVOKABLE bool umbenennen(const QString& sitzung_id, const QString& kennung, const QString& name);
  Q_INVOKABLE bool zusammenlegen(const QString& sitzung_id, const QString& ziel, const QString& quelle);
  Q_INVOKABLE bool satzZuweisen(const QString& sitzung_id, int index, const QString& kennung);
  Q_INVOKABLE bool farbeSetzen(const QString& sitzung_id, const QString& kennung, const QString& farbe);
  Q_INVOKABLE QString neuerSprecher(const QString& sitzung_id);
  Q_INVOKABLE QVariantMap cloudHinweis(double sekunden) const;
  Q_INVOKABLE void cloudZustimmen(bool erteilt);

  // Interface thread: one worker report. Public for the event channel.
  void _verarbeiten(const Ereignis& e);
  // The name template of new speakers; always holds "{n}".
  QString _vorlage() const;
  // The number of the current run.
  std::uint64_t _lauf() const { return lauf_; }
  // How many worker threads have not ended yet. A worker posts its last
  // event before it counts as ended.
  std::size_t _faeden() const;

 Q_SIGNALS:
  void fertig(const QString& sitzung_id, int anzahl);
  void fehler(const QString& sitzung_id, const QString& code, const QString& text);
  void modelleGeladen(bool ok, const QString& code);
  void geaendert(const QString& sitzung_id);
  void zustandGeaendert();
  void eigenesGeaendert();

 private:
  struct Innen;
  std::shared_ptr<Lokal> _lokale();
  void _lokal_neu();
  bool _aendern(const QString& sitzung_id, const std::function<bool(nlohmann::ordered_json&)>& bearbeitung);
  void _ablehnen(const QString& sitzung_id, const QString& code);

  std::unique_ptr<Innen> d_;
  bool laeuft_ = false;
  double fortschritt_ = 0.0;
  QString phase_;
  std::uint64_t lauf_ = 0;
  QString lauf_sid_;
  bool modelle_laden_laeuft_ = false;
  double lade_anteil_ = 0.0;
};

}  // namespace quorvel::sprecher::qt
