#include "app/start/sitzungs_waechter.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QThread>
#include <QWindow>

#include <chrono>
#include <future>
#include <memory>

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

namespace {

// Longer than the handlers' own budget for one session end.
constexpr auto SITZUNGSENDE_FRIST = std::chrono::seconds(4);

void registrieren(QWindow& fenster) noexcept {
  try {
    platform::WTSRegisterSessionNotification(static_cast<std::uintptr_t>(fenster.winId()), 0);
  } catch (...) {
  }
}

}  // namespace

// A hidden window has no taskbar button whose icon could need redrawing, so
// the main window is registered once it shows. The splash never is: it is
// gone soon after the start, and its registration with it.
void Waechter::anmelden(QWindow& hauptfenster) noexcept {
  try {
    if (hauptfenster.isVisible()) {
      registrieren(hauptfenster);
    } else {
      hauptfenster.installEventFilter(this);
    }
  } catch (...) {
  }
}

bool Waechter::eventFilter(QObject* objekt, QEvent* ereignis) {
  if (ereignis->type() == QEvent::Show && objekt->isWindowType()) {
    objekt->removeEventFilter(this);
    registrieren(*static_cast<QWindow*>(objekt));
  }
  return false;
}

Waechter* ueberwache_sitzungswechsel(QApplication& app, const std::string& ico_pfad) noexcept {
  try {
    auto* waechter = new Waechter(app, ico_pfad);
    app.installNativeEventFilter(waechter);
    // The desktop's session changes arrive on a thread of the platform's
    // own; the native filters run on the interface thread, as a window
    // procedure's messages do.
    platform::set_session_message_delivery([](const platform::MSG& msg, bool warten) {
      QCoreApplication* anwendung = QCoreApplication::instance();
      if (anwendung == nullptr) return;
      auto filtern = [msg] {
        platform::MSG kopie = msg;
        QAbstractEventDispatcher* verteiler = QAbstractEventDispatcher::instance();
        qintptr antwort = 0;
        if (verteiler) verteiler->filterNativeEvent("windows_generic_MSG", &kopie, &antwort);
      };
      if (warten && QThread::currentThread() == anwendung->thread()) return filtern();
      auto erledigt = std::make_shared<std::promise<void>>();
      auto fertig = erledigt->get_future();
      QMetaObject::invokeMethod(
          anwendung,
          [filtern, erledigt] {
            filtern();
            erledigt->set_value();
          },
          Qt::QueuedConnection);
      // A sleep or shutdown waits for the handlers, but never for an
      // interface thread that hangs: the system has a bound of its own.
      if (warten) fertig.wait_for(SITZUNGSENDE_FRIST);
    });
    return waechter;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace quorvel::start
