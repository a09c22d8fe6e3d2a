#include <nlohmann/json.hpp>

#include "core/ausnahme_text.h"
#include "core/logging.h"
#include "phone/bruecke/bruecke.h"

// After our own headers: Qt's keyword macros would meet their names.
#include <QClipboard>
#include <QGuiApplication>

// The notes list and the paired phones: what the card and the page act on.
namespace quorvel::handy::bruecke {

QVariant HandyBruecke::letzte() const { return notizen_.isEmpty() ? QVariantMap() : notizen_.front().toMap(); }

QString HandyBruecke::ersteNotiz() const {
  if (zustand_ != VERBUNDEN) return {};
  for (const QVariant& z : notizen_) {
    const QVariantMap m = z.toMap();
    // A second of tolerance before the moment the phone was seen.
    if (m.value("an").toDouble() >= verbunden_ab_ - 1.0 && m.value("status").toString() == "fertig" &&
        !m.value("text").toString().isEmpty()) {
      return m.value("text").toString();
    }
  }
  return {};
}

void HandyBruecke::alles_gesehen() {
  double neueste = 0.0;
  for (const QVariant& z : notizen_) neueste = std::max(neueste, z.toMap().value("an").toDouble());
  if (neueste > gesehen_bis()) {
    cfg_set(K_GESEHEN, neueste);
    neu_lesen();
  }
}

void HandyBruecke::notiz_loeschen(const QString& notiz_id) {
  try {
    const auto dienst = dienst_holen(false);
    if (dienst && dienst->notiz_loeschen(notiz_id.toStdString())) neu_lesen();
  } catch (...) {
    logging::get("quorvel.handy").log(logging::Level::Error, "[handy] Handy-Bruecke: Loeschen fehlgeschlagen",
                                     core::ausnahme_text(std::current_exception()));
  }
}

void HandyBruecke::abschrift_erneut(const QString& notiz_id) {
  try {
    const auto dienst = dienst_holen(false);
    if (dienst && dienst->abschrift_erneut(notiz_id.toStdString())) neu_lesen();
  } catch (...) {
    logging::get("quorvel.handy").log(logging::Level::Error, "[handy] Handy-Bruecke: Abschrift nicht erneut",
                                     core::ausnahme_text(std::current_exception()));
  }
}

void HandyBruecke::text_kopieren(const QString& notiz_id) {
  QString text;
  for (const QVariant& z : notizen_) {
    const QVariantMap m = z.toMap();
    if (m.value("id").toString() == notiz_id) {
      text = m.value("text").toString();
      break;
    }
  }
  if (text.isEmpty()) return;
  try {
    if (zwischenablage_) return zwischenablage_(text.toStdString());
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->clipboard()->setText(text);
  } catch (...) {
    logging::get("quorvel.handy").log(logging::Level::Error, "[handy] Handy-Bruecke: Kopieren fehlgeschlagen",
                                     core::ausnahme_text(std::current_exception()));
  }
}

void HandyBruecke::entkoppeln(const QString& geraet_id) {
  const auto dienst = dienst_holen(false);
  if (!dienst) return;
  try {
    dienst->entkoppeln(geraet_id.toStdString());
  } catch (...) {
    logging::get("quorvel.handy").log(logging::Level::Error, "[handy] Handy-Bruecke: Entkoppeln fehlgeschlagen",
                                     core::ausnahme_text(std::current_exception()));
  }
  neu_lesen();
}

}  // namespace quorvel::handy::bruecke
