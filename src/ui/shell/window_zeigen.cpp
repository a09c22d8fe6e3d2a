// Showing the main window, the start picture's curtain and the foreground.
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <memory>

#include "ui/shell/window.h"
#include "ui/shell/window_intern.h"

namespace quorvel::ui_qml {
using intern::still;

namespace {

win_chrome::Hwnd handle(QWindow* win) { return static_cast<win_chrome::Hwnd>(win->winId()); }

}  // namespace

bool QmlWindow::_darf_zentrieren(QWindow* win) {
  try {
    const win_chrome::Hwnd h = handle(win);
    if (!win_chrome::ist_fenster(h)) return true;
    return !(win_chrome::ist_maximiert(h) || win_chrome::ist_vollbild(h));
  } catch (...) {
    return true;
  }
}

void QmlWindow::_center_on_active_screen(QWindow* win) {
  still([&] {
    if (!win || !_darf_zentrieren(win)) return;
    QScreen* bildschirm = QGuiApplication::primaryScreen();
    if (!bildschirm) return;
    const QRect g = bildschirm->availableGeometry();
    const int w = win->width(), h = win->height();
    // The half is exact; only the sum is truncated toward zero.
    win->setX(static_cast<int>(g.x() + (g.width() - w) / 2.0));
    win->setY(static_cast<int>(g.y() + (g.height() - h) / 2.0));
  });
}

void QmlWindow::_welcome_einpassen(QWindow* win, QScreen* screen) {
  still([&] {
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!win || !screen) return;
    const QRect f = screen->availableGeometry();
    const int b = std::min(win->width(), f.width());
    const int h = std::min(win->height(), f.height());
    if (b <= 0 || h <= 0) return;
    if (b < win->minimumWidth()) win->setMinimumWidth(b);
    if (h < win->minimumHeight()) win->setMinimumHeight(h);
    if (b != win->width() || h != win->height()) win->resize(b, h);
  });
}

bool QmlWindow::_vordergrund_nativ(QWindow* win) {
  try {
    return win_chrome::vordergrund_erzwingen(handle(win));
  } catch (...) {
    return false;
  }
}

void QmlWindow::_stile_nachziehen(QWindow* win) {
  still([&] {
    if (!win || win != win_.data() || !win_chrome_) return;
    win_chrome::stile_pruefen(handle(win));
  });
}

void QmlWindow::_force_front(QWindow* win) {
  if (win) {
    QPointer<QWindow> ziel = win;
    if (_vorhang_faengt(win, [this, ziel] { _force_front(ziel); })) return;
  }
  still([&] {
    if (!win) return;
    auto vor = [win] {
      win->show();
      win->raise();
      win->requestActivate();
    };
    vor();
    if (!_vordergrund_nativ(win)) {
      // Rewrites the whole style, so only where no native window has
      // styles to lose.
      const Qt::WindowFlags flags = win->flags();
      win->setFlags(flags | Qt::WindowStaysOnTopHint);
      win->setFlags(flags);
    }
    vor();
  });
  _stile_nachziehen(win);
}

bool QmlWindow::_vorhang_faengt(QWindow* win, std::function<void()> aktion) {
  if (!vorhang_an_ || !win) return false;
  if (!vorhang_ziel_) {
    vorhang_ziel_ = win;
    try {
      vorhang_hwnd_ = handle(win);
    } catch (...) {
      vorhang_hwnd_.reset();
    }
  }
  vorhang_liste_.push_back(std::move(aktion));
  return true;
}

void QmlWindow::vorhang_einloesen(std::function<void()> rueckruf) {
  if (vorhang_eingeloest_) return;
  vorhang_eingeloest_ = true;
  vorhang_an_ = false;
  auto liste = std::move(vorhang_liste_);
  vorhang_liste_.clear();
  for (auto& aktion : liste) still(aktion);
  QPointer<QWindow> ziel = vorhang_ziel_;
  vorhang_ziel_ = nullptr;
  if (!rueckruf) return;
  auto schon = std::make_shared<bool>(false);
  auto abschliessen = [schon, rueckruf = std::move(rueckruf)] {
    if (*schon) return;
    *schon = true;
    still(rueckruf);
  };
  still([&] {
    if (auto* quick = qobject_cast<QQuickWindow*>(ziel.data())) {
      connect(quick, &QQuickWindow::frameSwapped, this, abschliessen, Qt::QueuedConnection);
    }
  });
  QTimer::singleShot(400, this, abschliessen);
}

void QmlWindow::show() {
  if (!hier_oder_spaeter("QmlWindow.show", [this] { show(); })) return;
  intern::rufe(backend_, "refresh");
  QQuickWindow* fenster = win();
  if (!fenster) return;
  if (!fenster->isVisible()) _center_on_active_screen(fenster);
  tun_oder_merken(fenster, &QWindow::show);
}

void QmlWindow::tun_oder_merken(QQuickWindow* fenster, void (QWindow::*aktion)()) {
  QPointer<QQuickWindow> ziel = fenster;
  if (_vorhang_faengt(fenster, [ziel, aktion] {
        if (ziel) (ziel.data()->*aktion)();
      })) {
    return;
  }
  (fenster->*aktion)();
}

void QmlWindow::bring_to_front() {
  QQuickWindow* fenster = nullptr;
  still([&] {
    fenster = win();
    if (fenster && !fenster->isVisible()) _center_on_active_screen(fenster);
  });
  _force_front(fenster);
}

void QmlWindow::hide() {
  if (!hier_oder_spaeter("QmlWindow.hide", [this] { hide(); })) return;
  if (win_) win_->hide();
}

void QmlWindow::close() {
  if (win_) win_->close();
}

void QmlWindow::raise_() {
  QQuickWindow* fenster = win();
  if (!fenster) return;
  tun_oder_merken(fenster, &QWindow::raise);
}

void QmlWindow::activateWindow() {
  QQuickWindow* fenster = win();
  if (!fenster) return;
  tun_oder_merken(fenster, &QWindow::requestActivate);
}

bool QmlWindow::isVisible() const { return win_ && win_->isVisible(); }

}  // namespace quorvel::ui_qml
