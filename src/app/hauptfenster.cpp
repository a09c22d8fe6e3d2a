#include "app/hauptfenster.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "core/branding.h"
#include "core/version.h"

namespace quorvel::start {

Hauptfenster::Hauptfenster() {
  setObjectName(QStringLiteral("quorvelHauptfenster"));
  setWindowTitle(QString::fromUtf8(branding::APP_NAME));
  auto* layout = new QVBoxLayout(this);
  auto* name = new QLabel(QStringLiteral("%1 %2").arg(QString::fromUtf8(branding::APP_NAME),
                                                       QString::fromUtf8(version::VERSION)));
  name->setAlignment(Qt::AlignCenter);
  layout->addWidget(name);
  resize(640, 420);
}

void Hauptfenster::zeigen() {
  auto aktion = [this] {
    if (auto* bildschirm = QGuiApplication::primaryScreen()) {
      move(bildschirm->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    activateWindow();
  };
  if (vorhang_ && !eingeloest_) {
    aufgezeichnet_.push_back(aktion);
    winId();  // the hand-over needs the target's handle before it shows
    return;
  }
  aktion();
}

bool Hauptfenster::show_setup_hint(const std::string& text) {
  if (!welcome_) return false;
  welcome_->show();
  setup_hint_ = text;
  return true;
}

bool Hauptfenster::show_welcome() {
  if (!welcome_) return false;
  welcome_->show();
  welcome_->raise();
  welcome_->activateWindow();
  return true;
}

void Hauptfenster::set_status(const std::string& zustand) {
  if (backend_) backend_->set_status(QString::fromStdString(zustand));
}

void Hauptfenster::set_error_banner(const std::string& text, const std::string& quelle, const std::string& code) {
  if (backend_) backend_->set_error_banner(QString::fromStdString(text), QString::fromStdString(quelle), QString::fromStdString(code));
}

void Hauptfenster::hauptfenster_vorbereiten() { ensurePolished(); }

void Hauptfenster::vorhang_auf() {
  if (!eingeloest_) vorhang_ = true;
}

void Hauptfenster::vorhang_einloesen(std::function<void()> rueckruf) {
  if (eingeloest_) return;
  eingeloest_ = true;
  vorhang_ = false;
  rueckruf_ = std::move(rueckruf);
  for (auto& aktion : aufgezeichnet_) aktion();
  aufgezeichnet_.clear();
  if (rueckruf_) QTimer::singleShot(400, this, [this] { rueckruf_einmal(); });
}

std::optional<std::uintptr_t> Hauptfenster::vorhang_ziel_hwnd() const {
  if (aufgezeichnet_.empty() || !testAttribute(Qt::WA_WState_Created)) return std::nullopt;
  return static_cast<std::uintptr_t>(effectiveWinId());
}

void Hauptfenster::paintEvent(QPaintEvent* ereignis) {
  QWidget::paintEvent(ereignis);
  if (rueckruf_) QTimer::singleShot(0, this, [this] { rueckruf_einmal(); });
}

void Hauptfenster::rueckruf_einmal() {
  if (!rueckruf_) return;
  auto rueckruf = std::move(rueckruf_);
  rueckruf_ = nullptr;
  rueckruf();
}

}  // namespace quorvel::start
