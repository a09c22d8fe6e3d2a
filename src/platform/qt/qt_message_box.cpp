#include "platform/qt/qt_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace quorvel::platform::qt {
namespace {

bool gesetzt(const char* name) {
  const char* wert = std::getenv(name);
  return wert != nullptr && *wert != '\0';
}

QMessageBox::Icon bild(std::uint32_t typ) {
  switch (typ & 0xF0U) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int zeigen(const MessageBoxShown& box) {
  QMessageBox kasten(bild(box.type), QString::fromStdString(box.caption), QString::fromStdString(box.text));
  kasten.setTextFormat(Qt::PlainText);
  switch (box.type & 0x0FU) {
    case MB_OKCANCEL: kasten.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNO: kasten.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: kasten.setStandardButtons(QMessageBox::Ok);
  }
  kasten.setWindowModality(Qt::ApplicationModal);
  if (box.type & (MB_SETFOREGROUND | MB_TOPMOST)) {
    kasten.show();
    // The box sets its own flags while it is laid out for showing.
    if (box.type & MB_TOPMOST) {
      kasten.setWindowFlags(kasten.windowFlags() | Qt::WindowStaysOnTopHint);
      kasten.show();
    }
    kasten.raise();
    kasten.activateWindow();
  }
  switch (kasten.exec()) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
  }
}

}  // namespace

void install_message_box() {
  register_real_message_box([](const MessageBoxShown& box) -> std::optional<int> {
    if (!display_present()) return std::nullopt;
    return show_message_box(box);
  });
}

bool display_present() {
  return display_present(QGuiApplication::instance() ? QGuiApplication::platformName()
                                                     : QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM")));
}

bool display_present(const QString& plattform) {
  if (plattform.startsWith(QLatin1String("offscreen")) || plattform.startsWith(QLatin1String("minimal"))) return false;
  if (plattform.isEmpty() || plattform.startsWith(QLatin1String("xcb"))) {
    return gesetzt("DISPLAY") || (plattform.isEmpty() && gesetzt("WAYLAND_DISPLAY"));
  }
  return true;
}

std::optional<int> show_message_box(const MessageBoxShown& box) {
  QCoreApplication* anwendung = QCoreApplication::instance();
  if (anwendung == nullptr) {
    // Before the toolkit started: an application for the box alone, on the
    // main thread only, as Qt requires.
    if (::gettid() != ::getpid() || !display_present()) return std::nullopt;
    static int argc = 1;
    static char name[] = "quorvel";
    static char* argv[] = {name, nullptr};
    // A display that is named but does not answer would end the process in
    // the toolkit: the offscreen platform catches it, and then no box shows.
    const QByteArray vorher = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", (vorher.isEmpty() ? QByteArray("xcb;wayland") : vorher) + ";offscreen");
    auto eigene = std::make_unique<QApplication>(argc, argv);
    vorher.isEmpty() ? qunsetenv("QT_QPA_PLATFORM") : qputenv("QT_QPA_PLATFORM", vorher);
    if (!display_present()) return std::nullopt;
    return zeigen(box);
  }
  if (qobject_cast<QApplication*>(anwendung) == nullptr) return std::nullopt;
  if (QThread::currentThread() != anwendung->thread()) return std::nullopt;
  return zeigen(box);
}

}  // namespace quorvel::platform::qt
