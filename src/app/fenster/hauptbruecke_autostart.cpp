// The one question whether the program should start with the system, and
// applying the autostart wish with a readable sentence for any problem.
#include <typeinfo>

#include "app/fenster/hauptbruecke.h"
#include "core/call_stack.h"
#include "ui/widgets/i18n.h"
#include "update/autostart.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

bool wahr(const Json& wert) { return wert.is_boolean() && wert.get<bool>(); }

}  // namespace

bool Hauptbruecke::autostartAktiv() {
  try {
    return autostart::ist_aktiv();
  } catch (...) {
    return wahr(_cfg("autostart", false));
  }
}

bool Hauptbruecke::autostartFrageNoetig() {
  if (wahr(_cfg("autostart_gefragt", false))) return false;
  return !autostartAktiv();
}

void Hauptbruecke::autostartFrageBeantworten(bool ja) {
  Json patch{{"autostart_gefragt", true}};
  if (ja) patch["autostart"] = true;
  _set_prefs(patch);
  if (ja) _autostart_setzen(true);
}

QString Hauptbruecke::_autostart_text(const autostart::Befund& befund) {
  const std::string key = "set.autostart.err." + (befund.grund.empty() ? std::string("unbekannt") : befund.grund);
  try {
    if (ui::i18n::hat(key)) return QString::fromStdString(ui::i18n::t(key));
  } catch (...) {
  }
  return QString::fromStdString(autostart::klartext(befund));
}

void Hauptbruecke::_autostart_setzen(bool soll) {
  autostart::Befund befund;
  try {
    befund = autostart::abgleichen(soll);
  } catch (const std::exception& fehler) {
    Q_EMIT autostartProblem(QStringLiteral("Autostart liess sich nicht einrichten (%1).")
                                .arg(QString::fromStdString(call_stack::demangle(typeid(fehler).name()))));
    return;
  } catch (...) {
    Q_EMIT autostartProblem(QStringLiteral("Autostart liess sich nicht einrichten (unbekannt)."));
    return;
  }
  if (!befund.stimmt) Q_EMIT autostartProblem(_autostart_text(befund));
}

}  // namespace quorvel::fenster
