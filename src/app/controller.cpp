#include "app/controller.h"

#include <QApplication>
#include <QMetaObject>
#include <QSystemTrayIcon>

#include <nlohmann/json.hpp>

#include <atomic>

#include "app/app_log.h"
#include "core/branding.h"
#include "core/logging.h"
#include "core/paths.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "platform/backend.h"

namespace quorvel::start {
namespace {

std::atomic<Controller*> laufender{nullptr};

logging::Channel& log() { return logging::get("controller"); }

}  // namespace

Tray::Tray() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  icon_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
  icon_->setToolTip(QString::fromUtf8(branding::APP_NAME));
  icon_->show();
}

Tray::~Tray() = default;

void Tray::notify(const std::string& titel, const std::string& text) {
  if (!icon_) {
    log().info("[tray] Hinweis ohne Infobereich");
    return;
  }
  icon_->showMessage(QString::fromStdString(titel), QString::fromStdString(text), QApplication::windowIcon());
}

Controller::Controller(QApplication& app, std::unique_ptr<config::Config> cfg)
    : app_(app), cfg_(std::move(cfg)), window_(std::make_unique<Hauptfenster>()) {
  laufender.store(this);
  hotkeys_verdrahten();
}

Controller::~Controller() {
  Controller* ich = this;
  laufender.compare_exchange_strong(ich, nullptr);
}

Controller* Controller::laufend() { return laufender.load(); }

void Controller::sig_show_request() {
  QMetaObject::invokeMethod(&app_, [this] { show_window(); }, Qt::QueuedConnection);
}

void Controller::sig_extern(const std::string& wort) {
  QMetaObject::invokeMethod(&app_, [this, wort] { on_extern(wort); }, Qt::QueuedConnection);
}

// Until the dictation exists, the shortcuts end in the log. The main window
// has no interface bridge yet, so the feedback signal goes nowhere.
void Controller::hotkeys_verdrahten() {
  auto text = [this](const char* key) {
    const auto wert = cfg_->get(key);
    return wert.is_string() ? wert.get<std::string>() : std::string();
  };
  hotkeys_ = std::make_unique<hotkeys::GlobalHotkeys>(text("ptt_key"), text("toggle_key"),
                                                      hotkeys::umgebung_mit_injektor(platform::input_api()));
  auto zeile = [](const char* was) { return [was] { log_zeile("hotkeys", was); }; };
  QObject::connect(hotkeys_.get(), &hotkeys::GlobalHotkeys::ptt_pressed, &app_, zeile("ptt_pressed"));
  QObject::connect(hotkeys_.get(), &hotkeys::GlobalHotkeys::ptt_released, &app_, zeile("ptt_released"));
  QObject::connect(hotkeys_.get(), &hotkeys::GlobalHotkeys::toggle, &app_, zeile("toggle"));
  QObject::connect(hotkeys_.get(), &hotkeys::GlobalHotkeys::storm_detected, &app_, zeile("storm_detected"));
  try {
    hotkeys_->start();
  } catch (const std::exception&) {
    // The external trigger still works.
    log_zeile("hotkeys", "keine Eingabe-Schnittstelle: ohne globale Tastenkürzel");
  }
}

void Controller::starte_ohne_fenster() { log().info("[start] ohne Fenster im Infobereich"); }

void Controller::show_window() {
  ++gezeigt_;
  log().info("[start] Fenster nach vorn ({})", gezeigt_);
  window_->zeigen();
}

// Until the dictation exists, "toggle", "start" and "stop" end in the log.
void Controller::on_extern(const std::string& wort) {
  log_zeile("extern", wort);
  if (wort == "show") show_window();
}

}  // namespace quorvel::start

namespace quorvel::start {

bool stiller_start_uebernehmen(config::Einstellungen& cfg, bool nach_absturz) noexcept {
  try {
    auto notiz = cfg.get(STILLER_NEUSTART, false);
    bool gesetzt = notiz.is_boolean() ? notiz.get<bool>() : (!notiz.is_null() && notiz != "" && notiz != 0);
    if (!gesetzt) return false;
    cfg.set(STILLER_NEUSTART, false);
    cfg.save();
    return !nach_absturz;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::start
