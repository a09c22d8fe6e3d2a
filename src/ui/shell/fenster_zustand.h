#pragma once

#include <QObject>
#include <QRectF>

#include <functional>
#include <optional>

#include "ui/shell/win_chrome.h"

class QTimer;
class QWindow;

namespace quorvel::ui_qml {

// The main window's true state for QML (`WinFenster`), read from Windows
// rather than tracked in QML: Windows maximises, restores and minimises the
// frameless window on its own (Win+Up, Snap, the taskbar menu) and a flag
// kept in QML would be wrong exactly then. Without a real native window
// `aktiv` is false and QML falls back to Qt's own window state.
class FensterZustand : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool imBild READ imBild NOTIFY imBildChanged)
  Q_PROPERTY(bool aktiv READ aktiv NOTIFY aktivChanged)
  Q_PROPERTY(bool maximiert READ maximiert NOTIFY zustandChanged)
  Q_PROPERTY(bool vollbild READ vollbild NOTIFY zustandChanged)
  Q_PROPERTY(bool minimiert READ minimiert NOTIFY zustandChanged)
  Q_PROPERTY(bool maxKnopfHover READ maxKnopfHover NOTIFY maxKnopfHoverChanged)

 public:
  static constexpr int WACHE_MS = 500;

  // Asked on every use: the live reload rebuilds the window, so a stored
  // handle would point to nothing.
  using FensterHolen = std::function<QWindow*()>;
  using VerwaltungHolen = std::function<bool()>;

  explicit FensterZustand(QObject* parent = nullptr);

  // Binds the getters, reads the state and starts the visibility watch
  // (once, however often it is rebound).
  void anbinden(FensterHolen fenster_holen, VerwaltungHolen verwaltung_holen = {});

  bool imBild() const { return im_bild_; }
  bool aktiv() const { return aktiv_; }
  bool maximiert() const { return maximiert_; }
  bool vollbild() const { return vollbild_; }
  bool minimiert() const { return minimiert_; }
  bool maxKnopfHover() const { return maxknopf_hover_; }

  // The maximise button's rectangle in logical window coordinates, none
  // before QML reported one; asked by the window's event filter.
  std::optional<QRectF> maxknopf() const { return maxknopf_; }
  void setze_hover(bool an);

  win_chrome::Hwnd _hwnd() const noexcept;
  bool _stile_setzen_duerfen() const noexcept;
  bool wache_laeuft() const { return wache_ != nullptr; }

 public Q_SLOTS:
  void pruefen();
  void bild_pruefen();
  void setMaxKnopf(double x, double y, double w, double h);
  bool maximieren();
  bool minimieren();
  bool wiederherstellen();
  bool umschalten();
  bool vollbildUmschalten();

 Q_SIGNALS:
  void zustandChanged();
  void aktivChanged();
  void maxKnopfHoverChanged();
  void imBildChanged();

 private:
  void _wache_starten();
  bool handeln(bool (*aktion)(win_chrome::Hwnd) noexcept);

  FensterHolen fenster_holen_;
  VerwaltungHolen verwaltung_holen_;
  bool maximiert_ = false;
  bool vollbild_ = false;
  bool minimiert_ = false;
  bool aktiv_ = false;
  bool im_bild_ = true;
  QTimer* wache_ = nullptr;
  std::optional<QRectF> maxknopf_;
  bool maxknopf_hover_ = false;
};

}  // namespace quorvel::ui_qml
