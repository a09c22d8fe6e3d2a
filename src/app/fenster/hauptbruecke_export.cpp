// The main bridge's account data export: the account server's copy of the
// user's data as a new file, by default in the Downloads folder, confirmed
// with the password. The password goes to the worker's request only.
#include <QFileDialog>

#include "account/konto_export.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/t_oder.h"
#include "core/json_wert.h"
#include "watch/qt/dialog_vorn.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;

namespace {

std::string phase(const Json& zustand) { return json_wert::text_oder_leer(zustand.value("phase", Json(""))); }

Json fehler(const std::string& code) { return Json{{"phase", "fehler"}, {"code", code}}; }

// What the worker's answer means for the page: the written file, or why not.
Json ergebnis_zustand(const Json& antwort) {
  if (antwort.is_object() && antwort.value("ok", Json(false)) == Json(true)) {
    return Json{{"phase", "ok"}, {"pfad", json_wert::text_oder_leer(antwort.value("pfad", Json("")))}};
  }
  return fehler(antwort.is_object() ? json_wert::text_oder_leer(antwort.value("code", Json(""))) : std::string());
}

}  // namespace

QVariantMap Hauptbruecke::_get_account_export_state() const {
  Json zustand = konto_export_.is_object() && !konto_export_.empty() ? konto_export_ : Json{{"phase", ""}};
  // Looked up once per run; a failed look-up stays empty.
  if (!downloads_ordner_) {
    try {
      downloads_ordner_ = account::konto_export::downloads_ordner().string();
    } catch (...) {
      downloads_ordner_ = std::string();
    }
  }
  zustand["downloads"] = *downloads_ordner_;
  return _als_qml(zustand).toMap();
}

void Hauptbruecke::_apply_konto_export(const Json& zustand) {
  konto_export_ = zustand.is_object() && !zustand.empty() ? zustand : Json{{"phase", ""}};
  Q_EMIT accountExportChanged();
}

void Hauptbruecke::exportAccountData(const QString& passwort, const QString& ordner) {
  // One export at a time; the test and the switch to "busy" are one step on
  // this thread.
  if (phase(konto_export_) == "busy") return;
  const auto st = _account_state();
  if (!st || !st->is_logged_in()) return _apply_konto_export(fehler("nicht_angemeldet"));
  if (passwort.isEmpty()) return _apply_konto_export(fehler("reauth_failed"));
  const std::string ziel = ordner.toStdString();
  _apply_konto_export({{"phase", "busy"}, {"ordner", ziel}});
  ExportFn dienst = export_dienst_ ? export_dienst_ : ExportFn([](const account::AccountState& s, const std::string& pw,
                                                                   const std::string& o) {
    return account::konto_export::exportieren(s, pw, o);
  });
  const bool gestartet = im_hintergrund(
      "konto_export", [st, pw = passwort.toStdString(), ziel, dienst](std::stop_token, const Zurueck& zurueck) {
        Json antwort;
        try {
          antwort = dienst(*st, pw, ziel);
        } catch (...) {
          antwort = Json{{"ok", false}, {"code", "keine_verbindung"}, {"pfad", ""}};
        }
        const Json zustand = ergebnis_zustand(antwort);
        zurueck([zustand](Hauptbruecke& b) { Q_EMIT b._kontoExportiert(zustand); });
        if (phase(zustand) == "ok") account::konto_export::im_explorer_zeigen(zustand["pfad"].get<std::string>());
      });
  if (!gestartet) _apply_konto_export(fehler("keine_verbindung"));
}

QString Hauptbruecke::exportOrdnerWaehlen(const QString& start) {
  try {
    const QString titel = QString::fromStdString(t_oder("konto.seite.export_ordner_titel", "Ordner für die Datei wählen"));
    const auto gewaehlt = account::konto_export::gewaehlter_ordner(start.toStdString());
    const QString anfang =
        QString::fromStdString(gewaehlt ? gewaehlt->string() : account::konto_export::downloads_ordner().string());
    const QString ordner = dialog_wache::einzeln(
        [&]() -> QString {
          return ordner_dialog_ ? ordner_dialog_(titel, anfang)
                                : QFileDialog::getExistingDirectory(nullptr, titel, anfang, QFileDialog::ShowDirsOnly);
        },
        QString(), "konto_export");
    // What comes back is checked again by the export itself.
    return ordner;
  } catch (...) {
    return {};
  }
}

void Hauptbruecke::resetAccountExport() {
  // A running export always ends in "ok" or "fehler".
  if (phase(konto_export_) == "busy") return;
  _apply_konto_export({{"phase", ""}});
}

}  // namespace quorvel::fenster
