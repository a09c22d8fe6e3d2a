#include "ui/widgets/tray.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <cstdint>

#include "core/branding.h"
#include "platform/notifications.h"
#include "platform/system_parameters.h"
#include "ui/widgets/i18n.h"
#include "ui/widgets/tray_icon.h"
#include "watch/qt/fadenwache.h"
#include "watch/qt/zeichenflaeche.h"

namespace quorvel::ui::tray {

namespace {

static_assert(Tray::SPI_GETMESSAGEDURATION == platform::SPI_GETMESSAGEDURATION);

constexpr const char* MENU_STIL =
    "QMenu { background: transparent; border: none; padding: 8px 4px 8px 4px; min-width: 128px;"
    " font-family: 'Segoe UI'; font-size: 12px; font-weight: 400; }"
    "QMenu::item { color: #e3e3e3; background: transparent; padding: 6px 16px 6px 16px; margin: 0px;"
    " min-height: 16px; }"
    "QMenu::item:selected { background: #292929; border-radius: 6px; }";

QString uebersetzt(std::string_view key) { return QString::fromStdString(i18n::t(key)); }

// Characters, not bytes: a notice in Cyrillic or Thai reads as long as it looks.
int zeichen(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
  }));
}

}  // namespace

TrayMenu::TrayMenu() {
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  QFont schrift(QStringLiteral("Segoe UI"));
  schrift.setPixelSize(12);
  setFont(schrift);
  setStyleSheet(QString::fromUtf8(MENU_STIL));
}

void TrayMenu::paintEvent(QPaintEvent*) {
  if (!zeichenflaeche::malbar(this)) return;
  QPainter maler(this);
  maler.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath tafel;
  tafel.addRoundedRect(QRectF(rect()), 12, 12);
  maler.fillPath(tafel, QColor("#1f1f1f"));
  maler.setClipPath(tafel);
  for (QAction* aktion : actions()) {
    if (!aktion->isVisible()) continue;
    QStyleOptionMenuItem option;
    initStyleOption(&option, aktion);
    option.rect = actionGeometry(aktion);
    style()->drawControl(QStyle::CE_MenuItem, &option, &maler, this);
  }
  maler.end();
}

Tray::Tray(QObject* parent, config::Config* config)
    : QObject(parent),
      icon_idle(make_icon()),
      icon_rec(make_icon(QStringLiteral("#ff3b30"))),
      icon_paused(make_icon(QStringLiteral("#8a8f98"))),
      tray(new QSystemTrayIcon(icon_idle, this)),
      menu(std::make_unique<TrayMenu>()),
      config_(config) {
  zeige(Zustand::Bereit);
  connect(menu->addAction(uebersetzt("tray.show")), &QAction::triggered, this, [this] { Q_EMIT show_window(); });
  act_pause = menu->addAction(uebersetzt("tray.pause"));
  connect(act_pause, &QAction::triggered, this, [this] { on_pause(); });
  connect(menu->addAction(uebersetzt("tray.quit")), &QAction::triggered, this, [this] { Q_EMIT quit_app(); });
  tray->setContextMenu(menu.get());
  connect(tray, &QSystemTrayIcon::activated, this, &Tray::on_activated);
  tray->show();
}

// The icon lives as long as the process; the menu outlives it here so that
// the icon never points at a freed menu.
Tray::~Tray() { tray->setContextMenu(nullptr); }

void Tray::zeige(Zustand zustand) {
  zustand_ = zustand;
  const char* key = "tray.state.ready";
  const QIcon* bild = &icon_idle;
  if (zustand == Zustand::Aufnahme) {
    key = "tray.state.recording";
    bild = &icon_rec;
  } else if (zustand == Zustand::Pause) {
    key = "tray.state.paused";
    bild = &icon_paused;
  }
  tray->setIcon(*bild);
  tray->setToolTip(QString::fromUtf8(branding::APP_NAME) + QStringLiteral(" - ") + uebersetzt(key));
}

void Tray::set_recording(bool on) {
  if (!fadenwache::im_gui_faden("Tray.set_recording", this, [this, on] { set_recording(on); })) return;
  if (paused_) return;
  zeige(on ? Zustand::Aufnahme : Zustand::Bereit);
}

void Tray::on_activated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::Trigger) Q_EMIT show_window();
}

void Tray::on_pause() {
  paused_ = !paused_;
  act_pause->setText(uebersetzt(paused_ ? "tray.resume" : "tray.pause"));
  zeige(paused_ ? Zustand::Pause : Zustand::Bereit);
  Q_EMIT toggle_pause(paused_);
}

void Tray::notify(const std::string& title, const std::string& msg) {
  if (!fadenwache::im_gui_faden("Tray.notify", this, [this, title, msg] { notify(title, msg); })) return;
  try {
    zeige_ballon(QString::fromStdString(title), QString::fromStdString(msg), icon_idle, notify_dauer_ms(msg));
  } catch (...) {
    // A notice is a courtesy; the caller goes on without it.
  }
}

// The desktop's notification server first, where there is one: it shows the
// program's own name and icon and keeps the notice in its history. Its
// answer is not waited for; the balloon follows only when no server took it.
void Tray::zeige_ballon(const QString& title, const QString& msg, const QIcon& icon, int ms) {
  QPointer<Tray> selbst(this);
  platform::show_desktop_notice({title.toStdString(), msg.toStdString(), ms}, [selbst, title, msg, icon, ms] {
    auto ballon = [selbst, title, msg, icon, ms] {
      if (selbst) selbst->tray->showMessage(title, msg, icon, ms);
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    if (QThread::currentThread() == app->thread()) return ballon();
    QMetaObject::invokeMethod(app, ballon, Qt::QueuedConnection);
  });
}

int Tray::notify_dauer_ms(std::optional<std::string_view> msg) {
  return std::max(NOTIFY_MS_MIN, std::min(NOTIFY_MS_MAX, NOTIFY_MS_JE_ZEICHEN * zeichen(msg.value_or(""))));
}

int Tray::system_standzeit_ms() noexcept {
  try {
    const auto sekunden = platform::SystemParametersInfoW(SPI_GETMESSAGEDURATION);
    // An absurd setting saturates instead of overflowing into a negative time.
    constexpr std::uint32_t GRENZE = INT32_MAX / 1000;
    if (sekunden.ok() && sekunden.value > 0) return static_cast<int>(std::min(sekunden.value, GRENZE)) * 1000;
  } catch (...) {
  }
  return NOTIFY_MS_SYSTEM_STANDARD;
}

int Tray::standzeit_ms(std::string_view) { return system_standzeit_ms(); }

int Tray::notify_zeichen_lesbar(std::string_view msg) {
  return std::max(1, standzeit_ms(msg) / NOTIFY_MS_JE_ZEICHEN);
}

}  // namespace quorvel::ui::tray
