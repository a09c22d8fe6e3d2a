#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <string>

class QApplication;
class QWindow;

// After a switch back to this Windows session the taskbar sometimes stops
// drawing the program's icon; setting it again (empty first, so Qt cannot
// drop it as unchanged) makes it redraw. Only a return counts: console
// connect, remote connect, unlock. Fails silently.
namespace quorvel::start {

bool ist_rueckkehr(std::uintptr_t subcode) noexcept;

class Waechter : public QObject, public QAbstractNativeEventFilter {
 public:
  Waechter(QApplication& app, std::string ico_pfad);
  bool nativeEventFilter(const QByteArray& art, void* botschaft, qintptr* ergebnis) override;

  // Registers the main window for session notifications, once: now when it
  // is visible, else when it is first shown.
  void anmelden(QWindow& hauptfenster) noexcept;

 protected:
  bool eventFilter(QObject* objekt, QEvent* ereignis) override;

 private:
  std::string ico_pfad_;
};

// Installs the watcher; nullptr when that failed.
Waechter* ueberwache_sitzungswechsel(QApplication& app, const std::string& ico_pfad) noexcept;

}  // namespace quorvel::start
