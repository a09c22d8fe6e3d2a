#include <QDebug>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/lizenz_tafel.h"
#include "core/paths.h"
#include "models/modell_bestand.h"
#include "models/models_catalog.h"
#include "platform/shell_open.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

// A licence id to its text in the licence folder; ids without a text are
// not here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> LIZENZ_DATEIEN{{
    {"MIT", "MIT.txt"},
    {"Apache-2.0", "Apache-2.0.txt"},
    {"CC-BY-4.0", "CC-BY-4.0.txt"},
    {"LGPL-3.0", "LGPL-3.0.txt"},
    {"GPL-3.0", "GPL-3.0.txt"},
    {"BSD-3-Clause", "BSD-3-Clause.txt"},
    {"LLVM-OpenMP", "LLVM-OpenMP.txt"},
    {"Unicode-3.0", "UNICODE.txt"},
    {"NOTICE", "NOTICE.txt"},
    {"LGPL-2.1", "LGPL-2.1.txt"},
    {"MPL-2.0", "MPL-2.0.txt"},
    {"Zlib", "Zlib.txt"},
    {"GPL-2.0", "GPL-2.0.txt"},
    {"GPL-3.0-with-GCC-exception", "GCC-exception-3.1.txt"},
    {"Libpng", "Libpng.txt"},
    {"OFL-1.1", "OFL-1.1.txt"},
    {"ISC", "ISC.txt"},
    {"BSD-2-Clause", "BSD-2-Clause.txt"},
    {"IJG", "IJG.txt"},
    {"libtiff", "libtiff.txt"},
    {"curl", "curl.txt"},
}};

double eine_stelle(double x) { return std::round(x * 10.0) / 10.0; }

QVariantMap eintrag(const std::string& gruppe, const std::string& name, const std::string& urheber,
                    const std::string& lizenz, const std::string& url, const std::string& bearbeitung) {
  QVariantMap m;
  m.insert("gruppe", QString::fromStdString(gruppe));
  m.insert("name", QString::fromStdString(name));
  m.insert("urheber", QString::fromStdString(urheber));
  m.insert("lizenz", QString::fromStdString(lizenz));
  m.insert("url", QString::fromStdString(url));
  m.insert("bearbeitung", QString::fromStdString(bearbeitung));
  return m;
}

}  // namespace

QVariant Hauptbruecke::modelleUebersicht() const {
  try {
    const auto umgebung = modell_bestand::umgebung_lesen();
    const double ram_gesamt = eine_stelle(umgebung.ram_gesamt_gb.value_or(0.0));
    const double ram_frei = eine_stelle(umgebung.ram_frei_gb.value_or(0.0));
    const double platte_frei = eine_stelle(umgebung.platte_frei_gb.value_or(0.0));
    Json zeilen = Json::array();
    for (const auto& m : modell_bestand::modelle()) {
      const auto urteil = modell_bestand::speicher_urteil(m.model_id, umgebung);
      Json orte = Json::array();
      for (const auto& o : m.orte) orte.push_back(Json{{"wo", o.wo}, {"pfad", o.pfad}, {"bereit", o.bereit}});
      const double gb = static_cast<double>(m.soll_bytes) / modell_bestand::GB;
      zeilen.push_back(Json{{"id", m.model_id},
                            {"name", m.name},
                            {"status", m.status()},
                            {"groesse_gb", eine_stelle(gb)},
                            {"ram_gb", m.ram_min_gb},
                            {"geschaetzt", m.geschaetzt},
                            {"lizenz", m.lizenz},
                            {"lizenz_url", m.lizenz_url()},
                            {"orte", orte},
                            {"grund", urteil.ok ? std::string() : urteil.hinweis},
                            {"ram_gesamt_gb", ram_gesamt},
                            {"ram_frei_gb", ram_frei},
                            {"platte_frei_gb", platte_frei},
                            {"platte_noetig_gb", eine_stelle(gb + 0.25)}});
    }
    return als_qml(zeilen);
  } catch (...) {
    return QVariantList();
  }
}

QVariant Hauptbruecke::lizenzen() const {
  // The notes read in the interface language; a note without a catalogue
  // entry stays as written.
  const auto note = [this](std::string_view bearbeitung) {
    const auto schluessel = lizenz_tafel::bearbeitung_schluessel(bearbeitung);
    return schluessel.empty() ? std::string(bearbeitung)
                              : tr(QString::fromUtf8(schluessel.data(), static_cast<int>(schluessel.size()))).toStdString();
  };
  QVariantList liste;
  try {
    const auto& k = models_catalog::katalog();
    // A repository that is not pinned yet is no name to show: the board
    // names the model itself.
    std::string name = k.PARAKEET_MODELL_ID;
    if (name.rfind("PLATZHALTER", 0) == 0) name = name.substr(name.rfind('/') + 1);
    liste.push_back(eintrag("modelle", name, std::string(models_catalog::PARAKEET_URHEBER),
                            std::string(models_catalog::PARAKEET_LIZENZ), k.PARAKEET_LIZENZ_URL,
                            note(models_catalog::PARAKEET_BEARBEITUNG)));
  } catch (const std::exception& e) {
    qDebug("Lizenzeintrag Parakeet: %s", e.what());
  }
  for (const auto& z : lizenz_tafel::zeilen())
    liste.push_back(eintrag(z.gruppe, z.name, z.urheber, z.lizenz, z.url, note(z.bearbeitung)));
  return liste;
}

QString Hauptbruecke::lizenzOrdner() const {
  try {
    const auto ordner = paths::app_root() / "licenses";
    std::error_code fehler;
    if (std::filesystem::is_directory(ordner, fehler)) return QString::fromStdString(ordner.string());
  } catch (...) {
  }
  return {};
}

QString Hauptbruecke::lizenzText(const QString& kuerzel) const {
  const std::string id = kuerzel.toStdString();
  const auto it = std::find_if(LIZENZ_DATEIEN.begin(), LIZENZ_DATEIEN.end(),
                               [&id](const auto& paar) { return paar.first == id; });
  if (it == LIZENZ_DATEIEN.end()) return {};
  const QString ordner = lizenzOrdner();
  if (ordner.isEmpty()) return {};
  try {
    std::ifstream datei(std::filesystem::path(ordner.toStdString()) / std::string(it->second), std::ios::binary);
    if (!datei) return {};
    std::ostringstream inhalt;
    inhalt << datei.rdbuf();
    if (datei.bad()) return {};
    return QString::fromUtf8(inhalt.str());
  } catch (...) {
    return {};
  }
}

void Hauptbruecke::lizenzOrdnerOeffnen() {
  const QString ordner = lizenzOrdner();
  if (ordner.isEmpty()) return;
  try {
    if (!platform::shell_open(ordner.toStdString())) qDebug("Lizenzordner oeffnen: nicht gestartet");
  } catch (const std::exception& e) {
    qDebug("Lizenzordner oeffnen: %s", e.what());
  }
}

void Hauptbruecke::lizenzUrlOeffnen(const QString& url) {
  const QString adresse = url.trimmed();
  if (adresse.startsWith("https://", Qt::CaseSensitive)) Q_EMIT openUrlRequested(adresse);
}

}  // namespace quorvel::fenster
