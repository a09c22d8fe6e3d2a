#include "ui/widgets/flachfenster.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <fmt/format.h>

#include "ui/widgets/zentriere.h"

namespace quorvel::ui::flachfenster {

std::string qss(const tokens::Palette& p) {
  return fmt::format(
      "QDialog#flachFenster {{ background: transparent; }}\n"
      "QDialog#flachFenster QLabel {{ background: transparent; color: {text_muted}; }}\n"
      "QDialog#flachFenster QLabel[rolle=\"titel\"] {{ color: {text}; font-size: 14pt; font-weight: 700; }}\n"
      "QDialog#flachFenster QLabel[rolle=\"klein\"] {{ color: {text_faint}; font-size: 9pt; }}\n"
      "QDialog#flachFenster QLabel[rolle=\"fehler\"] {{ color: {danger}; font-size: 9pt; }}\n"
      "QDialog#flachFenster QPushButton {{ background: {surface3}; color: {text}; border: 2px solid transparent; "
      "border-radius: 9px; padding: 7px 16px; font-weight: 600; }}\n"
      "QDialog#flachFenster QPushButton:hover {{ background: {border}; }}\n"
      "QDialog#flachFenster QPushButton:pressed {{ background: {surface}; }}\n"
      "QDialog#flachFenster QPushButton:focus {{ border-color: {accent}; }}\n"
      "QDialog#flachFenster QPushButton:disabled {{ background: {surface}; color: {text_faint}; }}\n"
      "QDialog#flachFenster QPushButton[variante=\"primary\"] {{ background: {accent}; color: {on_accent}; }}\n"
      "QDialog#flachFenster QPushButton[variante=\"primary\"]:hover {{ background: {accent_hover}; }}\n"
      "QDialog#flachFenster QPushButton[variante=\"primary\"]:pressed {{ background: {accent_active}; }}\n"
      "QDialog#flachFenster QPushButton[variante=\"primary\"]:disabled {{ background: {surface}; color: {text_faint}; }}\n"
      "QDialog#flachFenster QTextEdit {{ background: {bg}; color: {text_muted}; border: none; border-radius: 8px; "
      "padding: 6px; font-family: Consolas, monospace; font-size: 9pt; }}\n",
      fmt::arg("bg", p.bg), fmt::arg("surface", p.surface), fmt::arg("surface3", p.surface3),
      fmt::arg("border", p.border), fmt::arg("text", p.text), fmt::arg("text_muted", p.text_muted),
      fmt::arg("text_faint", p.text_faint), fmt::arg("danger", p.danger), fmt::arg("accent", p.accent),
      fmt::arg("accent_hover", p.accent_hover), fmt::arg("accent_active", p.accent_active),
      fmt::arg("on_accent", p.on_accent));
}

FlachesFenster::FlachesFenster(QWidget* parent) : QDialog(parent), pal_(tokens::palette("dark")) {
  setObjectName(QStringLiteral("flachFenster"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_TranslucentBackground, true);
  setStyleSheet(QString::fromStdString(qss(pal_)));
}

QPushButton* FlachesFenster::knopf(const QString& text, const QString& variante) {
  auto* k = new QPushButton(text, this);
  k->setProperty("variante", variante);
  k->setCursor(Qt::PointingHandCursor);
  k->setFocusPolicy(Qt::StrongFocus);
  // Enter belongs to the declared default alone: a button that merely holds
  // the focus (the first one does when the box opens) must not take it, so
  // nothing is sent or opened without a click on that button.
  k->setAutoDefault(false);
  k->setAccessibleName(text);
  return k;
}

void FlachesFenster::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath pfad;
  pfad.addRoundedRect(QRectF(rect()), RADIUS, RADIUS);
  painter.fillPath(pfad, tokens::qcolor(pal_, "surface2"));
  painter.end();
}

void FlachesFenster::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) zug_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  QDialog::mousePressEvent(event);
}

void FlachesFenster::mouseMoveEvent(QMouseEvent* event) {
  if (zug_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - *zug_);
  QDialog::mouseMoveEvent(event);
}

void FlachesFenster::mouseReleaseEvent(QMouseEvent* event) {
  zug_.reset();
  QDialog::mouseReleaseEvent(event);
}

void FlachesFenster::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  zentriere::zentriere(static_cast<QWidget*>(this));
  // The focus starts on the default too, so a stray Space does what Enter does.
  for (QPushButton* k : findChildren<QPushButton*>()) {
    if (k->isDefault() && k->isEnabled()) {
      k->setFocus(Qt::ActiveWindowFocusReason);
      break;
    }
  }
}

}  // namespace quorvel::ui::flachfenster
