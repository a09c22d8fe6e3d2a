#pragma once

#include <QObject>
#include <QVariantList>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

#include "update/datensicherung/qt/daten_bruecke.h"

class QTimer;

namespace quorvel::config {
class Config;
}

// The three things the data side tells the user once: a damaged file, a
// setting whose earlier choice is gone, a failed periodic backup. Each stays
// until the user closes it. The list is gathered again every minute, so a
// notice that arises while the program runs shows without a restart.
namespace quorvel::daten_hinweise {

// The notices in order: damaged files, settings, then the backup. Each
// entry holds id, art and text. Never raises.
nlohmann::ordered_json sammeln(config::Config& cfg, const daten_bruecke::Sprache& sprache = {});
// Marks a notice as seen (saving where needed); false for an unknown one.
bool schliessen(config::Config& cfg, const std::string& hinweis_id);

class DatenHinweise : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList hinweise READ hinweise NOTIFY hinweiseChanged)
  Q_PROPERTY(int anzahl READ anzahl NOTIFY hinweiseChanged)

 public:
  static constexpr int INTERVALL_MS = 60000;
  DatenHinweise(config::Config& cfg, QObject* parent = nullptr, int intervall_ms = INTERVALL_MS,
                daten_bruecke::Sprache sprache = {});

  QVariantList hinweise() const;
  int anzahl() const { return static_cast<int>(liste_.size()); }

  Q_INVOKABLE void neuLaden();
  Q_INVOKABLE void schliessen(const QString& hinweis_id);

 Q_SIGNALS:
  void hinweiseChanged();

 private:
  config::Config& cfg_;
  daten_bruecke::Sprache sprache_;
  nlohmann::ordered_json liste_;
  QTimer* uhr_;
};

}  // namespace quorvel::daten_hinweise
