#include "ui/shell/fenster_zustand.h"

#include <QTimer>
#include <QWindow>

#include <tuple>
#include <utility>

#include "watch/qt/sichtbarkeit.h"

namespace quorvel::ui_qml {

FensterZustand::FensterZustand(QObject* parent) : QObject(parent) {}

void FensterZustand::anbinden(FensterHolen fenster_holen, VerwaltungHolen verwaltung_holen) {
  fenster_holen_ = std::move(fenster_holen);
  verwaltung_holen_ = std::move(verwaltung_holen);
  pruefen();
  _wache_starten();
}

win_chrome::Hwnd FensterZustand::_hwnd() const noexcept {
  try {
    QWindow* fenster = fenster_holen_ ? fenster_holen_() : nullptr;
    return fenster ? static_cast<win_chrome::Hwnd>(fenster->winId()) : 0;
  } catch (...) {
    return 0;
  }
}

bool FensterZustand::_stile_setzen_duerfen() const noexcept {
  try {
    return verwaltung_holen_ && verwaltung_holen_();
  } catch (...) {
    return false;
  }
}

void FensterZustand::pruefen() {
  bool aktiv = false, maximiert = false, vollbild = false, minimiert = false;
  try {
    const win_chrome::Hwnd h = _hwnd();
    aktiv = win_chrome::ist_fenster(h);
    if (aktiv && _stile_setzen_duerfen()) win_chrome::stile_pruefen(h);
    if (aktiv) {
      maximiert = win_chrome::ist_maximiert(h);
      vollbild = win_chrome::ist_vollbild(h);
      minimiert = win_chrome::ist_minimiert(h);
    }
  } catch (...) {
    aktiv = maximiert = vollbild = minimiert = false;
  }
  if (aktiv != aktiv_) {
    aktiv_ = aktiv;
    Q_EMIT aktivChanged();
  }
  if (std::tie(maximiert, vollbild, minimiert) != std::tie(maximiert_, vollbild_, minimiert_)) {
    maximiert_ = maximiert;
    vollbild_ = vollbild;
    minimiert_ = minimiert;
    Q_EMIT zustandChanged();
  }
}

void FensterZustand::_wache_starten() {
  if (wache_) return;
  try {
    auto* uhr = new QTimer(this);
    uhr->setInterval(WACHE_MS);
    connect(uhr, &QTimer::timeout, this, &FensterZustand::bild_pruefen);
    uhr->start();
    wache_ = uhr;
  } catch (...) {
    wache_ = nullptr;
  }
}

void FensterZustand::bild_pruefen() {
  bool sichtbar = true;
  try {
    const win_chrome::Hwnd h = _hwnd();
    if (win_chrome::ist_fenster(h)) sichtbar = sichtbarkeit::im_bild(h);
  } catch (...) {
    sichtbar = true;
  }
  if (sichtbar == im_bild_) return;
  im_bild_ = sichtbar;
  Q_EMIT imBildChanged();
}

void FensterZustand::setze_hover(bool an) {
  if (an == maxknopf_hover_) return;
  maxknopf_hover_ = an;
  Q_EMIT maxKnopfHoverChanged();
}

void FensterZustand::setMaxKnopf(double x, double y, double w, double h) { maxknopf_ = QRectF(x, y, w, h); }

bool FensterZustand::handeln(bool (*aktion)(win_chrome::Hwnd) noexcept) {
  const bool ergebnis = aktion(_hwnd());
  pruefen();
  return ergebnis;
}

bool FensterZustand::maximieren() { return handeln(&win_chrome::maximieren); }
bool FensterZustand::minimieren() { return handeln(&win_chrome::minimieren); }
bool FensterZustand::wiederherstellen() { return handeln(&win_chrome::wiederherstellen); }
bool FensterZustand::vollbildUmschalten() { return handeln(&win_chrome::vollbild_umschalten); }

// Decides on the last reading, not a fresh one: the button shows what was
// read, and leaving fullscreen comes first even when Windows also reports
// the window maximised.
bool FensterZustand::umschalten() {
  if (vollbild_) return vollbildUmschalten();
  if (maximiert_) return wiederherstellen();
  return maximieren();
}

}  // namespace quorvel::ui_qml
