#pragma once

#include <QDialog>
#include <QPoint>

#include <optional>
#include <string>

#include "core/qt/tokens.h"

class QPushButton;

// The common base of every box shown before or without the QML interface: a
// frameless dark surface with curved corners and flat buttons, in the dark
// palette with the default accent whatever the user chose, so it still works
// when loading the QML interface is what failed.
namespace quorvel::ui::flachfenster {

inline constexpr int RADIUS = tokens::RADIUS.lg;

// The boxes' style sheet, every rule scoped to the object name "flachFenster".
std::string qss(const tokens::Palette& pal);

class FlachesFenster : public QDialog {
  Q_OBJECT

 public:
  explicit FlachesFenster(QWidget* parent = nullptr);

  // A flat button owned by the window, neither placed nor connected; only
  // `variante` "primary" takes the accent look.
  QPushButton* knopf(const QString& text, const QString& variante = QStringLiteral("ton"));

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Centres the window on every show and puts the focus on the default button.
  void showEvent(QShowEvent* event) override;

  const tokens::Palette pal_;

 private:
  // Cursor minus the frame's corner while the surface is dragged.
  std::optional<QPoint> zug_;
};

}  // namespace quorvel::ui::flachfenster
