#include "app/sitzungs_waechter.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <QWindow>

#include "platform/session.h"

namespace quorvel::start {

bool ist_rueckkehr(std::uintptr_t subcode) noexcept {
  return subcode == platform::WTS_CONSOLE_CONNECT || subcode == platform::WTS_REMOTE_CONNECT ||
         subcode == platform::WTS_SESSION_UNLOCK;
}

Waechter::Waechter(QApplication& app, std::string ico_pfad) : QObject(&app), ico_pfad_(std::move(ico_pfad)) {
  setObjectName(QStringLiteral("_sitzungs_waechter"));
}

bool Waechter::nativeEventFilter(const QByteArray& art, void* botschaft, qintptr*) {
  try {
    if (art != "windows_generic_MSG" && art != "windows_dispatcher_MSG") return false;
    const auto* msg = static_cast<const platform::MSG*>(botschaft);
    if (msg && msg->message == platform::WM_WTSSESSION_CHANGE && ist_rueckkehr(msg->wParam)) {
      QApplication::setWindowIcon(QIcon());
      QApplication::setWindowIcon(QIcon(QString::fromStdString(ico_pfad_)));
    }
  } catch (...) {
  }
  return false;
}

bool registrieren() noexcept {
  try {
    for (QWindow* fenster : QGuiApplication::topLevelWindows()) {
      if (!fenster->isVisible()) continue;
      auto hwnd = static_cast<std::uintptr_t>(fenster->winId());
      return hwnd != 0 && platform::WTSRegisterSessionNotification(hwnd, 0).ok();
    }
  } catch (...) {
  }
  return false;
}

void ueberwache_sitzungswechsel(QApplication& app, const std::string& ico_pfad) noexcept {
  try {
    auto* waechter = new Waechter(app, ico_pfad);
    app.installNativeEventFilter(waechter);
    QTimer::singleShot(3000, &app, [] { registrieren(); });
  } catch (...) {
  }
}

}  // namespace quorvel::start
