#include "ui/shell/vorbau.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>

#include <algorithm>

#include "ui/shell/window_intern.h"

namespace quorvel::ui_qml::vorbau {
namespace {

const QString ABGEBAUT = QStringLiteral("abgebaut");

QString fehlertext(const QList<QQmlError>& fehler) {
  QStringList texte;
  for (const QQmlError& e : fehler) texte << e.toString();
  return texte.join(QStringLiteral("; "));
}

}  // namespace

Vorbau::Vorbau(QQuickView* ansicht, QUrl adresse, const QVariantMap& eigenschaften, QObject* parent)
    : QObject(parent), ansicht_(ansicht), adresse_(std::move(adresse)), eigenschaften_(eigenschaften),
      uhr_(new QTimer(this)) {
  uhr_->setInterval(_NACHSEHEN_MS);
  connect(uhr_, &QTimer::timeout, this, [this] { intern::am_rand("Vorbau", [this] { _schau(); }); });
}

Vorbau::~Vorbau() { _raeume(); }

void Vorbau::neue_komponente(QQmlComponent::CompilationMode modus) {
  komponente_ = new QQmlComponent(ansicht_->engine(), adresse_, modus, ansicht_);
}

void Vorbau::starte() {
  if (ende_ || komponente_ || !ansicht_) return;
  neue_komponente(QQmlComponent::Asynchronous);
  uhr_->start();
}

void Vorbau::_schau() {
  if (ende_) return;
  if (!ansicht_ || !komponente_) return _schluss(nullptr, ABGEBAUT);
  if (!brueter_) {
    if (komponente_->isLoading()) return;
    if (!komponente_->isReady()) return _schluss(nullptr, komponente_->errorString());
    brueter_ = std::make_unique<QQmlIncubator>(QQmlIncubator::Asynchronous);
    if (!eigenschaften_.isEmpty()) brueter_->setInitialProperties(eigenschaften_);
    komponente_->create(*brueter_, ansicht_->engine()->rootContext());
  }
  if (!ansicht_) return _schluss(nullptr, ABGEBAUT);
  switch (brueter_->status()) {
    case QQmlIncubator::Loading:
      return;
    case QQmlIncubator::Ready:
      return _schluss(brueter_->object(), QString());
    default:
      return _schluss(nullptr, fehlertext(brueter_->errors()));
  }
}

void Vorbau::vollende() {
  if (ende_) return;
  if (!ansicht_) return _schluss(nullptr, ABGEBAUT);
  if (!komponente_) neue_komponente(QQmlComponent::PreferSynchronous);
  if (!brueter_) {
    if (komponente_->isLoading()) {
      // The asynchronous compile is not done: load the file again at once.
      komponente_->deleteLater();
      neue_komponente(QQmlComponent::PreferSynchronous);
    }
    if (!komponente_->isReady()) return _schluss(nullptr, komponente_->errorString());
    QQmlContext* kontext = ansicht_->engine()->rootContext();
    QObject* teil = eigenschaften_.isEmpty() ? komponente_->create(kontext)
                                             : komponente_->createWithInitialProperties(eigenschaften_, kontext);
    return _schluss(teil, teil ? QString() : komponente_->errorString());
  }
  if (brueter_->status() == QQmlIncubator::Loading) brueter_->forceCompletion();
  if (!ansicht_) return _schluss(nullptr, ABGEBAUT);
  _schau();
}

void Vorbau::_schluss(QObject* teil, const QString& fehler) {
  ende_ = true;
  uhr_->stop();
  fehler_ = fehler;
  if (teil) {
    if (ansicht_) {
      ansicht_->setContent(adresse_, komponente_, teil);
      if (ansicht_) wurzel_ = ansicht_->rootObject();
      if (ansicht_ && !wurzel_ && fehler_.isEmpty()) fehler_ = fehlertext(ansicht_->errors());
    }
    if (!ansicht_) {
      wurzel_ = nullptr;
      if (fehler_.isEmpty()) fehler_ = ABGEBAUT;
    }
  }
  _raeume();
  Q_EMIT fertig();
}

void Vorbau::_raeume() {
  std::unique_ptr<QQmlIncubator> brueter = std::move(brueter_);
  if (!brueter) return;
  // An incubator whose engine went with its view cannot be cleared.
  if (ansicht_) brueter->clear();
}

void Vorbau::abbrechen() {
  if (ende_) return;
  ende_ = true;
  uhr_->stop();
  _raeume();
}

Anzeichnen::Anzeichnen(QQuickView* ansicht, QObject* parent, Optionen optionen)
    : QObject(parent), ansicht_(ansicht), warte_auf_(std::move(optionen.warte_auf)), uhr_(new QTimer(this)),
      nachsehen_(new QTimer(this)) {
  uhr_->setSingleShot(true);
  uhr_->setInterval(std::max(1, optionen.hoechstens_ms.value_or(_ANZEICHNEN_HOECHSTENS_MS)));
  connect(uhr_, &QTimer::timeout, this, [this] { intern::am_rand("Anzeichnen", [this] { beende(); }); });
  nachsehen_->setInterval(16);
  connect(nachsehen_, &QTimer::timeout, this, [this] { intern::am_rand("Anzeichnen", [this] { _schau(); }); });
}

Anzeichnen::~Anzeichnen() { QObject::disconnect(bild_verbindung_); }

int Anzeichnen::grenze_ms() const { return uhr_->interval(); }

bool Anzeichnen::starte() {
  if (laeuft_) return true;
  if (!ansicht_ || ansicht_->isVisible()) return false;
  vorher_ = Vorher{ansicht_->flags(), ansicht_->opacity(), ansicht_->position()};
  ansicht_->setOpacity(0.0);
  ansicht_->setFlags(vorher_->flags | Qt::Tool | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
  ansicht_->setPosition(_DRAUSSEN);
  const QPoint lage = ansicht_->position();
  if (ansicht_->opacity() != 0.0 || lage.x() > _DRAUSSEN_GRENZE || lage.y() > _DRAUSSEN_GRENZE) {
    _stelle_zurueck();
    return false;
  }
  laeuft_ = true;
  bilder_ = 0;
  steht_ = !warte_auf_;
  bild_verbindung_ = connect(ansicht_, &QQuickWindow::frameSwapped, this,
                             [this] { intern::am_rand("Anzeichnen", [this] { _bild(); }); });
  uhr_->start();
  if (!steht_) nachsehen_->start();
  ansicht_->show();
  if (!ansicht_) {
    laeuft_ = false;
    return false;
  }
  return true;
}

void Anzeichnen::_schau() {
  if (!laeuft_ || steht_) return;
  if (!ansicht_) return beende();
  if (!warte_auf_()) return;
  steht_ = true;
  nachsehen_->stop();
  if (ansicht_) ansicht_->update();
  if (!ansicht_) beende();
}

void Anzeichnen::_bild() {
  if (!laeuft_ || !steht_) return;
  if (++bilder_ >= _ANZEICHNEN_BILDER) beende();
}

void Anzeichnen::beende() {
  if (!laeuft_) return;
  laeuft_ = false;
  uhr_->stop();
  nachsehen_->stop();
  QObject::disconnect(bild_verbindung_);
  if (ansicht_) ansicht_->hide();
  _stelle_zurueck();
  Q_EMIT fertig();
}

void Anzeichnen::_stelle_zurueck() {
  std::optional<Vorher> vorher = std::move(vorher_);
  vorher_.reset();
  if (!vorher || !ansicht_) return;
  ansicht_->setFlags(vorher->flags);
  ansicht_->setPosition(vorher->lage);
  ansicht_->setOpacity(vorher->deckkraft);
}

}  // namespace quorvel::ui_qml::vorbau
