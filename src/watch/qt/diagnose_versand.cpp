#include "watch/qt/diagnose_versand.h"

DiagnoseVersand::DiagnoseVersand(QObject* parent, std::function<double()> clock, double pause)
    : QObject(parent), zustand_(std::move(clock), pause), timer_(this) {
  timer_.setInterval(250);
  connect(&timer_, &QTimer::timeout, this, &DiagnoseVersand::aktualisieren);
  connect(this, &DiagnoseVersand::_abschluss, this, &DiagnoseVersand::_abschliessen, Qt::QueuedConnection);
}

std::int64_t DiagnoseVersand::beginnen() {
  const auto auftrag = zustand_.beginnen();
  if (auftrag != 0) Q_EMIT changed();
  return auftrag;
}

void DiagnoseVersand::abschliessen(std::int64_t auftrag, bool erfolg, const std::string& fehler) {
  Q_EMIT _abschluss(auftrag, erfolg, QString::fromStdString(fehler));
}

void DiagnoseVersand::_abschliessen(qint64 auftrag, bool erfolg, const QString& fehler) {
  if (!zustand_.abschliessen(auftrag, erfolg, fehler.toStdString())) return;
  if (erfolg) {
    timer_.start();
  } else {
    timer_.stop();
  }
  Q_EMIT changed();
}

void DiagnoseVersand::aktualisieren() {
  if (!zustand_.aktualisieren()) return;
  if (zustand_.stand().rest == 0) timer_.stop();
  Q_EMIT changed();
}

QString DiagnoseVersand::status() const { return QString::fromStdString(zustand_.stand().status); }
QString DiagnoseVersand::fehler() const { return QString::fromStdString(zustand_.stand().fehler); }
int DiagnoseVersand::rest() const { return zustand_.stand().rest; }
