// Choosing files in the system's dialog instead of dropping them.
#include <QApplication>
#include <QFileDialog>

#include "files/konverter_bruecke/konverter_bruecke.h"
#include "files/konverter_bruecke/zustand.h"
#include "watch/dialogwache.h"
#include "watch/qt/dialog_vorn.h"

namespace quorvel::konverter_bruecke {
namespace {

std::vector<std::string> dateifenster(const std::string& titel, const std::string& start) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return {};
  const auto oeffne = [&] {
    std::vector<std::string> out;
    for (const QString& p :
         QFileDialog::getOpenFileNames(nullptr, QString::fromStdString(titel), QString::fromStdString(start))) {
      out.push_back(p.toStdString());
    }
    return out;
  };
  return dialog_wache::einzeln(oeffne, std::vector<std::string>{}, "konverter");
}

}  // namespace

QVariantList KonverterBruecke::dateienDialog() {
  const std::string titel = ui_text("konv.dialog.titel", "Dateien zum Umwandeln auswählen");
  std::vector<std::string> gewaehlt;
  try {
    dialogwache::Dialog modal("konverter");
    gewaehlt = (z_->zugaenge.waehler ? z_->zugaenge.waehler : dateifenster)(titel, startOrdner().toStdString());
  } catch (...) {
    log_fehler("Konverter: Dateifenster", std::current_exception());
    return {};
  }
  QVariantList pfade;
  for (const std::string& p : gewaehlt) {
    if (!p.empty()) pfade.append(QString::fromStdString(p));
  }
  if (!pfade.isEmpty()) {
    ordnerMerken(QString::fromStdString(std::filesystem::path(pfade.front().toString().toStdString()).parent_path().string()));
  }
  return pfade;
}

}  // namespace quorvel::konverter_bruecke
