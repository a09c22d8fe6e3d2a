#pragma once

#include <QObject>

// The legal-terms gate as the main window holds it: it reports a change of
// the acceptance and, once the terms are accepted, that the settings sync
// may start. The mask itself is the account pages' QML.
namespace quorvel::account {

class LegalGate : public QObject {
  Q_OBJECT

 public:
  // `akzeptiert` reads the current acceptance; by default the cached one.
  explicit LegalGate(QObject* parent = nullptr, bool (*akzeptiert)() noexcept = nullptr);

  bool akzeptiert() const { return stand_; }

 public Q_SLOTS:
  // Re-reads the acceptance; `changed` on a change, `syncEnabled` when it
  // turned accepted.
  void refresh();
  void nachAnmeldung() { refresh(); }
  // Ends the gate: later signals of the account no longer reach it.
  void shutdown() { beendet_ = true; }

 Q_SIGNALS:
  void syncEnabled();
  void changed();

 private:
  bool (*lesen_)() noexcept;
  bool stand_ = false;
  bool beendet_ = false;
};

}  // namespace quorvel::account
