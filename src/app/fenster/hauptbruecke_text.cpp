#include <QStringList>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/woerterbuch_regeln.h"
#include "core/paths.h"

namespace quorvel::start {

QString Hauptbruecke::previewDictText(const QVariant& state, const QString& text) {
  if (text.isEmpty()) return {};
  return QString::fromStdString(woerterbuch_vorschau(qml_json(state), text.toStdString()));
}

QVariant Hauptbruecke::defaultBlockwords() const {
  QStringList woerter;
  try {
    for (const auto& w : blockwoerter_aus_datei(paths::app_root() / "assets" / "blockwords_de_en.txt"))
      woerter.push_back(QString::fromStdString(w));
  } catch (...) {
    return QStringList();
  }
  return woerter;
}

}  // namespace quorvel::start
