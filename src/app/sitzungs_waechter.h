#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <string>

class QApplication;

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

 private:
  std::string ico_pfad_;
};

// Installs the watcher and registers, 3000 ms later, the first visible
// top-level window for session notifications, whatever kind of window it is
// (widget or QML).
void ueberwache_sitzungswechsel(QApplication& app, const std::string& ico_pfad) noexcept;
// The registration itself; true when a window was registered.
bool registrieren() noexcept;

}  // namespace quorvel::start
