// The main bridge's shortcut display and the three requests it passes on
// to the controller: quit, close the welcome window, take the recogniser
// upgrade back.
#include "app/fenster/hauptbruecke.h"
#include "dictation/triggers/hotkeys/kuerzel.h"
#include "ui/widgets/i18n.h"

namespace quorvel::fenster {

QString Hauptbruecke::tastenText(const QString& kombi) const {
  std::string sprache;
  try {
    sprache = ui::i18n::current();
  } catch (...) {
  }
  try {
    return QString::fromStdString(hotkeys::taste_anzeige(nlohmann::json(kombi.toStdString()), true, sprache));
  } catch (...) {
    return {};
  }
}

QVariantList Hauptbruecke::tastenTeile(const QString& kombi) const {
  const QString text = tastenText(kombi);
  QVariantList teile;
  if (text.isEmpty()) return teile;
  for (const QString& teil : text.split(QStringLiteral(" + "))) teile.push_back(teil);
  return teile;
}

void Hauptbruecke::quitApp() { Q_EMIT quitRequested(); }
void Hauptbruecke::welcomeSchliessen() { Q_EMIT welcomeCloseRequested(); }
void Hauptbruecke::rollbackPelkoUpgrade() { Q_EMIT pelkoUpgradeRollbackRequested(); }

}  // namespace quorvel::fenster
