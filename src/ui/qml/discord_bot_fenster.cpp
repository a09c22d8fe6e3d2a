#include "ui/qml/discord_bot_fenster.h"

#include <QColor>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QScreen>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <stdexcept>

#include "ui/qml/versteck_sicht.h"
#include "ui/shell/bild_quellen.h"
#include "ui/shell/window.h"

namespace quorvel::ui_qml {

namespace {

int gerundet(double wert) { return static_cast<int>(std::nearbyint(wert)); }

}  // namespace

std::pair<int, int> passende_groesse(double breite, double hoehe, int frei_hoehe) {
  return {std::max(1, gerundet(breite)), std::max(1, std::min(gerundet(hoehe), frei_hoehe))};
}

QPoint mitte_in(int breite, int hoehe, int frei_x, int frei_y, int frei_breite, int frei_hoehe) {
  const int b = std::min(breite, frei_breite);
  const int h = std::min(hoehe, frei_hoehe);
  return {frei_x + (frei_breite - b) / 2, frei_y + (frei_hoehe - h) / 2};
}

DiscordBotFenster::DiscordBotFenster(QObject* app, QObject* backend, QObject* parent, const QString& datei)
    : QObject(parent) {
  // The view holds only a guarded reference: window and view never keep
  // each other alive, and with the window gone a close proceeds as usual.
  QPointer<DiscordBotFenster> selbst(this);
  view_ = new VersteckSicht([selbst] { return selbst && selbst->will_schliessen(); });
  view_->setTitle(QString::fromUtf8(DISCORD_BOT_TITEL));
  view_->setColor(Qt::transparent);
  view_->setFlags(Qt::Window | Qt::FramelessWindowHint);
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  const QString ordner = QString::fromStdString(QML_DIR().string());
  view_->engine()->addImportPath(ordner);
  view_->engine()->addImageProvider(QStringLiteral("lucide"), new LucideImageProvider());
  view_->rootContext()->setContextProperty(QStringLiteral("Backend"), backend);
  view_->rootContext()->setContextProperty(QStringLiteral("DiscordBotApp"), app);
  view_->setSource(QUrl::fromLocalFile(ordner + QLatin1Char('/') + datei));

  auto* wurzel = view_->rootObject();
  if (!wurzel) {
    QStringList fehler;
    for (const auto& e : view_->errors()) fehler << e.toString();
    closed_ = true;
    baue_ab(view_, false);
    throw std::runtime_error(std::string(DISCORD_BOT_LADEFEHLER) + fehler.join(QStringLiteral("; ")).toStdString());
  }
  root_ = wurzel;
  connect(wurzel, SIGNAL(hideRequested()), this, SLOT(hide()));
  connect(wurzel, SIGNAL(minimizeRequested()), this, SLOT(minimieren()));
  connect(wurzel, SIGNAL(dragRequested()), this, SLOT(ziehen()));
  view_->resize(std::max(1, gerundet(wurzel->implicitWidth())), std::max(1, gerundet(wurzel->implicitHeight())));
}

DiscordBotFenster::~DiscordBotFenster() { shutdown(); }

QQuickItem* DiscordBotFenster::root() const { return root_; }

VersteckSicht* DiscordBotFenster::view() const { return view_; }

bool DiscordBotFenster::will_schliessen() {
  if (closed_) return false;
  hide();
  return true;
}

std::optional<QPoint> DiscordBotFenster::mitte() const {
  auto* schirm = schirm_von(view_);
  if (!schirm) return std::nullopt;
  const QRect f = schirm->availableGeometry();
  return mitte_in(view_->width(), view_->height(), f.left(), f.top(), f.width(), f.height());
}

void DiscordBotFenster::an_schirm_anpassen() {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  auto* schirm = schirm_von(view_);
  if (!schirm || !root_) return;
  const auto [b, h] = passende_groesse(root_->implicitWidth(), root_->implicitHeight(),
                                       schirm->availableGeometry().height());
  if (b != view_->width() || h != view_->height()) view_->resize(b, h);
}

void DiscordBotFenster::show() {
  if (closed_ || !root_) return;
  an_schirm_anpassen();
  if (!positioned_) {
    if (auto punkt = mitte()) view_->setPosition(*punkt);
    positioned_ = true;
  }
  if (view_->windowStates() & Qt::WindowMinimized) view_->showNormal();
  view_->show();
  view_->raise();
  view_->requestActivate();
  root_->setProperty("gezeigt", true);
}

bool DiscordBotFenster::stehtAufSchirm(bool offen) const { return !closed_ && steht_auf_schirm(view_, offen); }

void DiscordBotFenster::hide() {
  if (closed_ || !root_ || !view_->isVisible()) return;
  root_->setProperty("gezeigt", false);
  view_->hide();
  Q_EMIT hidden();
}

void DiscordBotFenster::minimieren() {
  if (view_) view_->showMinimized();
}

void DiscordBotFenster::ziehen() {
  if (view_) view_->startSystemMove();
}

void DiscordBotFenster::shutdown() {
  if (closed_) return;
  closed_ = true;
  if (view_) view_->hide();
  root_ = nullptr;
  baue_ab(view_, true);
}

}  // namespace quorvel::ui_qml
