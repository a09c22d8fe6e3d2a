#pragma once

#include <QObject>
#include <QTimer>

#include "watch/diagnose_versand.h"

// The interface's diagnostic send state: the main bridge owns one and shows
// its status, failure key and pause through its own properties.
class DiagnoseVersand : public QObject {
  Q_OBJECT

 public:
  explicit DiagnoseVersand(QObject* parent = nullptr, std::function<double()> clock = {},
                           double pause = quorvel::diagnose_versand::PAUSE_S);

  // Any thread: 0 when refused, else the job number.
  std::int64_t beginnen();
  // Any thread, exactly once per accepted job; applied on this object's
  // thread.
  void abschliessen(std::int64_t auftrag, bool erfolg, const std::string& fehler = {});

  QString status() const;
  QString fehler() const;
  int rest() const;
  bool zaehlt() const { return timer_.isActive(); }

 Q_SIGNALS:
  void changed();
  void _abschluss(qint64 auftrag, bool erfolg, QString fehler);

 public Q_SLOTS:
  void _abschliessen(qint64 auftrag, bool erfolg, const QString& fehler);
  void aktualisieren();

 private:
  quorvel::diagnose_versand::Zustand zustand_;
  QTimer timer_;
};
