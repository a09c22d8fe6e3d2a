#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <string>

#include "dictation/triggers/zuhoeren/anschluss/gastgeber.h"
#include "dictation/triggers/zuhoeren/zuhoeren.h"

// The listening mode's receiver on the interface thread: the presses and
// releases of the two listening shortcuts, the core's error reports, and
// the sound and pill sentence that go with them.
namespace quorvel::zuhoeren {

class Empfang : public QObject {
  Q_OBJECT

 public:
  Empfang(Gastgeber& host, Zuhoeren& kern);
  ~Empfang() override;

  // The core's report callable: any thread, harmless once the receiver is gone.
  Melde melde_rueckruf();
  void melde(const std::string& art, const std::string& wert);
  void klang(int nummer);

 public Q_SLOTS:
  void gedrueckt(const QString& name);
  void losgelassen(const QString& name);
  void _meldung(const QString& art, const QString& wert);

 Q_SIGNALS:
  void _gemeldet(const QString& art, const QString& wert);

 private:
  struct Postfach {
    std::recursive_mutex sperre;
    Empfang* ziel = nullptr;
  };

  Gastgeber& host_;
  Zuhoeren& kern_;
  std::shared_ptr<Postfach> postfach_ = std::make_shared<Postfach>();
};

}  // namespace quorvel::zuhoeren
