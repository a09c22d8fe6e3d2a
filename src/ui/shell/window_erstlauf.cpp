// The controller's pass-throughs to the bridge, the first-run views in the
// welcome window, and the requests of the interface.
#include <QQuickItem>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include "core/qt/qtwache.h"
#include "platform/shell_open.h"
#include "ui/shell/window.h"
#include "ui/shell/window_intern.h"
#include "ui/widgets/login_dialog.h"

namespace quorvel::ui_qml {
using intern::am_rand;
using intern::ausgabe;
using intern::hat;
using intern::rufe;
using intern::still;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void QmlWindow::notify_update(const std::string& version, bool critical) {
  rufe(backend_, "notify_update", Q_ARG(QString, q(version)), Q_ARG(bool, critical));
}

void QmlWindow::notify_update_lage(const std::string& lage, const std::string& grund) noexcept {
  still([&] { rufe(backend_, "notify_update_lage", Q_ARG(QString, q(lage)), Q_ARG(QString, q(grund))); });
}

void QmlWindow::set_status(const std::string& state) {
  if (!hier_oder_spaeter("QmlWindow.set_status", [this, state] { set_status(state); })) return;
  rufe(backend_, "set_state", Q_ARG(QString, q(state)));
}

void QmlWindow::set_error_banner(const std::string& text, const std::string& quelle, const std::string& code) {
  rufe(backend_, "set_error_banner", Q_ARG(QString, q(text)), Q_ARG(QString, q(quelle)), Q_ARG(QString, q(code)));
}

void QmlWindow::set_perf_hint(const std::string& text, const QVariant& patch) {
  rufe(backend_, "set_perf_hint", Q_ARG(QString, q(text)), Q_ARG(QVariant, patch));
}

void QmlWindow::refresh_history() {
  rufe(backend_, "refresh");
  rufe(backend_, "battleNachDiktat");
}

void QmlWindow::_on_warnings(const QList<QQmlError>& warnings) {
  am_rand("QML-Warnungen", [&] {
    for (const QQmlError& w : warnings) {
      if (warnings_.size() >= WARNUNGEN_DECKEL) break;
      warnings_.push_back(w);
    }
    if (ladung_) ladung_->append(warnings);
    for (const QQmlError& w : warnings) {
      ausgabe("[qml] " + w.toString().toStdString());
      qtwache::qml_warnung(w);
    }
  });
}

void QmlWindow::_open_login() {
  am_rand("Anmeldung", [&] {
    // The QML sign-in view of the window in front, the welcome window while
    // it shows, once that window holds one; until then, and for a bridge
    // without it, the sign-in dialog.
    const auto hat_ansicht = [this] {
      const QString name = QStringLiteral("loginView");
      const auto in = [&name](QQuickWindow* fenster) {
        return fenster && (fenster->findChild<QObject*>(name) ||
                           (fenster->contentItem() && fenster->contentItem()->findChild<QObject*>(name)));
      };
      return (welcome_ && welcome_->isVisible()) ? in(welcome_) : in(win_);
    };
    if (hat(backend_, "setLoginVisible") && hat_ansicht()) {
      rufe(backend_, "setLoginVisible", Q_ARG(bool, true));
      return;
    }
    try {
      ui::login_dialog::LoginDialog dialog;
      QPointer<QObject> bruecke = backend_;
      connect(&dialog, &ui::login_dialog::LoginDialog::logged_in, this, [bruecke] {
        am_rand("Konto", [&] { rufe(bruecke, "refreshAccount"); });
      });
      dialog.exec();
    } catch (const std::exception& e) {
      ausgabe(std::string("[qml] Login-Dialog nicht verfuegbar: ") + e.what());
    }
    rufe(backend_, "refreshAccount");
  });
}

void QmlWindow::_open_url(const QString& url) {
  const QString text = url.trimmed();
  if (!text.startsWith(QLatin1String("https://")) && !text.startsWith(QLatin1String("http://"))) return;
  try {
    platform::shell_open(text.toStdString());
  } catch (const std::exception& e) {
    ausgabe(std::string("[qml] URL konnte nicht geoeffnet werden: ") + e.what());
  }
}

void QmlWindow::_ensure_welcome() {
  if (welcome_) return;
  welcome_ = nullptr;
  try {
    const qsizetype vorher = engine_->rootObjects().size();
    engine_->load(QUrl::fromLocalFile(QString::fromStdString((QML_DIR() / "Welcome.qml").string())));
    const QList<QObject*> wurzeln = engine_->rootObjects();
    if (wurzeln.size() <= vorher) return;
    welcome_ = qobject_cast<QQuickWindow*>(wurzeln.last());
    if (welcome_ && backend_->metaObject()->indexOfSignal("welcomeFinished()") >= 0) {
      connect(backend_, SIGNAL(welcomeFinished()), this, SLOT(_on_welcome_finished()));
    }
  } catch (const std::exception& e) {
    ausgabe(std::string("[qml] Welcome-Fenster nicht ladbar: ") + e.what());
    welcome_ = nullptr;
  }
}

bool QmlWindow::show_welcome() {
  _ensure_welcome();
  if (!welcome_) return false;
  if (hat(backend_, "setze_welcome_offen")) rufe(backend_, "setze_welcome_offen", Q_ARG(bool, true));
  if (!welcome_->isVisible()) {
    _welcome_einpassen(welcome_);
    _center_on_active_screen(welcome_);
  }
  if (!_vorhang_faengt(welcome_, [this] { _force_front(welcome_); })) _force_front(welcome_);
  if (!win_) {
    QTimer::singleShot(300, this, [this] { hauptfenster_vorbereiten(); });
  }
  return true;
}

bool QmlWindow::show_setup_hint(const std::string& text) {
  if (!hier_oder_spaeter("QmlWindow.show_setup_hint", [this, text] { show_setup_hint(text); })) return false;
  if (!show_welcome()) return false;
  return welcome_->setProperty("setupHint", q(text));
}

void QmlWindow::clear_setup_hint() {
  if (welcome_) welcome_->setProperty("setupHint", QString());
}

bool QmlWindow::show_legal_gate() {
  try {
    if (!welcome_ || !welcome_->isVisible()) return false;
    _force_front(welcome_);
    return true;
  } catch (...) {
    return false;
  }
}

void QmlWindow::show_onboarding() {
  if (!show_welcome()) show();
  if (hat(backend_, "show_onboarding")) rufe(backend_, "show_onboarding");
}

void QmlWindow::_on_welcome_finished() {
  am_rand("Willkommen fertig", [&] {
    show();
    _force_front(win());
    still([&] {
      if (!welcome_) return;
      welcome_->setProperty("setupHint", QString());
      welcome_->hide();
    });
    if (hat(backend_, "setze_welcome_offen")) rufe(backend_, "setze_welcome_offen", Q_ARG(bool, false));
  });
}

void QmlWindow::_on_logout_finished() {
  am_rand("Abmeldung", [&] {
    if (show_welcome()) hide();
  });
}

}  // namespace quorvel::ui_qml
