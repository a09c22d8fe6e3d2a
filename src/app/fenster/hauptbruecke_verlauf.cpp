#include <QString>

#include <filesystem>
#include <system_error>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/downloads_ordner.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/statistik_regeln.h"
#include "app/fenster/verlauf_export.h"
#include "platform/shell_open.h"
#include "records/history/history.h"

namespace quorvel::fenster {

namespace fs = std::filesystem;

QString Hauptbruecke::pickExportPath(const QString& fmt) {
  const auto key = export_schluessel(fmt.toStdString());
  if (!key || !history_) return {};
  try {
    if (history_->items().empty()) return {};
    return QString::fromStdString(export_datei(export_ordner(), *key).string());
  } catch (...) {
    return {};
  }
}

bool Hauptbruecke::writeExport(const QString& fmt, const QString& path) {
  const auto key = export_schluessel(fmt.toStdString());
  if (!key || path.isEmpty() || !history_) return false;
  try {
    // The page hands a path over; only one inside the export folder is written.
    const std::optional<fs::path> erlaubt = export_ziel(fs::path(path.toStdString()));
    if (!erlaubt) return false;
    const fs::path& ziel = *erlaubt;
    history_->export_to(ziel, *key);
    std::error_code fehler;
    return fs::exists(ziel, fehler);
  } catch (...) {
    return false;
  }
}

QString Hauptbruecke::exportHistory(const QString& fmt) {
  const QString pfad = pickExportPath(fmt);
  if (pfad.isEmpty()) return {};
  return writeExport(fmt, pfad) ? pfad : QString();
}

void Hauptbruecke::openContainingFolder(const QString& path) {
  try {
    const fs::path ordner = path.isEmpty() ? _downloads_dir() : fs::path(path.toStdString()).parent_path();
    platform::shell_open(ordner.string());
  } catch (...) {
  }
}

bool Hauptbruecke::_rebuild_trash() {
  QVariantList liste;
  try {
    if (history_) {
      for (const auto& eintrag : history_->trash_items()) liste.push_back(als_qml(papierkorbform(eintrag)));
    }
  } catch (...) {
    return false;
  }
  verlauf_.trash_items = liste;
  Q_EMIT trashChanged();
  return true;
}

bool Hauptbruecke::papierkorb_aktion(const std::function<void(history::History&)>& aufruf, bool mit_refresh) {
  if (history_) {
    try {
      aufruf(*history_);
    } catch (...) {
    }
  }
  if (mit_refresh) refresh();
  return _rebuild_trash();
}

void Hauptbruecke::clearHistory() {
  if (papierkorb_aktion([](history::History& h) { h.clear(); }, true)) Q_EMIT historyCleared();
}

void Hauptbruecke::deleteHistoryItem(double ts) {
  papierkorb_aktion([ts](history::History& h) { h.delete_item(ts); }, true);
}

void Hauptbruecke::restoreTrashItem(double ts) {
  papierkorb_aktion([ts](history::History& h) { h.restore(ts); }, true);
}

void Hauptbruecke::restoreAllTrash() {
  papierkorb_aktion([](history::History& h) { h.restore_all(); }, true);
}

void Hauptbruecke::deleteTrashItem(double ts) {
  papierkorb_aktion([ts](history::History& h) { h.purge_item(ts); }, false);
}

void Hauptbruecke::emptyTrash() {
  papierkorb_aktion([](history::History& h) { h.empty_trash(); }, false);
}

}  // namespace quorvel::fenster
