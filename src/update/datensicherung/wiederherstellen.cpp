#include <atomic>
#include <system_error>

#include "core/json_text.h"
#include "core/local_time.h"
#include "update/datensicherung/datensicherung.h"
#include "update/datensicherung/intern.h"
#include "update/papierkorb/daten_papierkorb.h"

namespace quorvel::datensicherung {
namespace {

// Publishes `bytes` under the first free name `name_fuer(n)` gives (n = 1,
// 2, ...), never over an existing file, also when another writer takes a
// name meanwhile.
template <class NameFuer>
fs::path neu_schreiben(const std::string& bytes, NameFuer&& name_fuer) {
  for (int n = 1;; ++n) {
    const fs::path ziel = name_fuer(n);
    std::error_code ec;
    if (fs::symlink_status(ziel, ec).type() != fs::file_type::not_found) continue;
    try {
      atomar(ziel, bytes, true);
      return ziel;
    } catch (const std::system_error& e) {
      if (e.code() != std::errc::file_exists || n > 10000) throw;
    }
  }
}

}  // namespace

fs::path umzug_exportieren(const fs::path& ziel_ein, std::string_view passwort, const std::string& app_version,
                           const Ordner& appdata, const Ordner& lad) {
  const Json paket = paket_bauen(app_version, appdata, lad, true);
  if (paket["dateien"].empty()) throw NichtMoeglich("Es gibt noch nichts zum Mitnehmen.");
  const std::string bytes = verpacken_umzug(paket, passwort);
  fs::path ziel = ziel_ein;
  if (ziel.extension() != UMZUG_ENDUNG) ziel += UMZUG_ENDUNG;
  const fs::path ordner = ziel.parent_path();
  const std::string stamm = ziel.stem().string();
  try {
    return neu_schreiben(bytes, [&](int n) {
      return n == 1 ? ziel : ordner / (stamm + " (" + std::to_string(n) + ")" + UMZUG_ENDUNG);
    });
  } catch (const std::system_error& e) {
    std::throw_with_nested(NichtMoeglich("Das Paket konnte nicht geschrieben werden (" + e.code().message() + ")."));
  }
}

fs::path vormerken(const Json& paket, const Ordner& appdata) {
  const fs::path daten = datenordner(appdata);
  const fs::path ordner = daten / ORDNER_INTERN;
  const std::string bytes = verpacken_lokal(paket);
  try {
    const std::string wunsch = "ausstehend-" + stempel() + ENDUNG;
    const fs::path datei = neu_schreiben(bytes, [&](int) { return ordner / freier_name(ordner, wunsch); });
    const Json marke = {{"datei", datei.filename().string()}, {"am", local_time::now("%Y-%m-%d %H:%M:%S")}};
    atomar(daten / AUSSTEHEND_MARKE, json_text::dump(marke));
    return datei;
  } catch (const std::system_error& e) {
    std::throw_with_nested(
        NichtMoeglich("Das Einspielen konnte nicht vorgemerkt werden (" + e.code().message() + ")."));
  }
}

fs::path wiederherstellen_vormerken(const fs::path& datei, const Ordner& appdata) {
  const Json paket = auspacken(datei_lesen(datei));
  return vormerken(paket, appdata);
}

Json umzug_vormerken(const fs::path& quelle, std::string_view passwort, const Ordner& appdata,
                     bool nach_import_papierkorb) {
  const Json paket = auspacken(datei_lesen(quelle), passwort);
  const fs::path datei = vormerken(paket, appdata);
  Json bericht = {{"vorgemerkt", datei.string()},
                  {"paket_von", paket.value("erstellt", Json()).is_string() ? paket["erstellt"] : Json("")},
                  {"paket_im_papierkorb", false}};
  if (nach_import_papierkorb) {
    try {
      bericht["paket_im_papierkorb"] = daten_papierkorb::wegwerfen(quelle);
    } catch (...) {
    }
  }
  return bericht;
}

Json ausstehendes_anwenden(const Ordner& appdata, const std::string& app_version, const Ordner& lad) {
  const fs::path daten = datenordner(appdata);
  const fs::path marke = daten / AUSSTEHEND_MARKE;
  std::error_code ec;
  if (fs::symlink_status(marke, ec).type() != fs::file_type::regular) return nullptr;
  std::string name;
  try {
    const Json m = json_text::parse(intern::datei_bytes(marke, 1 << 20));
    const Json d = m.at("datei");
    if (d.is_string()) {
      name = d.get<std::string>();
    } else if (!d.is_null() && d != false) {
      name = kanonisch(d);
    }
  } catch (...) {
    name.clear();
  }
  // From here on the marker goes whatever happens, so a broken package is
  // not tried again at every start.
  struct Weg {
    fs::path p;
    ~Weg() {
      std::error_code e;
      fs::remove(p, e);
    }
  } weg{marke};
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name == "." || name == ".." ||
      !intern::gueltiger_name(name)) {
    return nullptr;
  }
  try {
    const fs::path paket_datei = daten / ORDNER_INTERN / name;
    const Json paket = auspacken(datei_lesen(paket_datei));
    Json bericht = anwenden(paket, appdata, app_version, true, lad);
    if (bericht["fehler"].empty()) fs::remove(paket_datei, ec);
    return bericht;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace quorvel::datensicherung
