#include "dictation/nachbearbeitung_modell/dateien.h"

#include <stdexcept>
#include <system_error>

#include "core/branding.h"
#include "core/paths_shared.h"
#include "dictation/engines/whispercpp/port.h"
#include "dictation/nachbearbeitung_modell/steckplatz.h"
#include "dictation/nachbearbeitung_modell/stufen.h"

namespace quorvel::nachbearbeitung_modell {

namespace fs = std::filesystem;

namespace {

Steckplatz<Herunterlader>& herunterlader() {
  static Steckplatz<Herunterlader> platz;
  return platz;
}

}  // namespace

bool liegt_vor(const fs::path& pfad) {
  std::error_code fehler;
  return !pfad.empty() && fs::is_regular_file(pfad, fehler) && fs::file_size(pfad, fehler) > 0 && !fehler;
}

fs::path _daten_ordner() { return paths::data_root(); }

fs::path _modell_ordner() { return _daten_ordner() / "models" / SERVER_ORDNER; }

fs::path modell_pfad(std::string_view name) {
  const auto it = MODELLE.find(name);
  if (it == MODELLE.end() || it->second.datei.empty()) return {};
  fs::path pfad = _daten_ordner();
  std::string_view rest = it->second.datei;
  while (!rest.empty()) {
    const auto schnitt = rest.find('/');
    pfad /= std::string(rest.substr(0, schnitt));
    rest = schnitt == std::string_view::npos ? std::string_view() : rest.substr(schnitt + 1);
  }
  return pfad;
}

fs::path server_exe_pfad() { return _daten_ordner() / SERVER_ORDNER / SERVER_EXE; }

int sitzungs_port(int basis) noexcept { return whispercpp::sitzungs_port(basis, PORT_VARIABLE); }

void setze_herunterlader(Herunterlader h) { herunterlader().setze(std::move(h)); }

fs::path beschaffe(std::string_view name, std::optional<bool> freigegeben) {
  const bool frei = freigegeben.value_or(FREIGEGEBEN.load());
  const fs::path pfad = modell_pfad(name);
  if (liegt_vor(pfad)) return pfad;
  if (!frei) {
    throw NichtFreigegeben(
        "Das Sprachmodell fuer die Nachbesserung ist noch nicht freigegeben. Quorvel laedt nichts herunter.");
  }
  const auto it = MODELLE.find(name);
  if (it == MODELLE.end() || !it->second.lizenz_geprueft) {
    throw NichtFreigegeben("Die Datei fuer die Nachbesserung ist noch nicht freigegeben. Quorvel laedt nichts herunter.");
  }
  const Modell& eintrag = it->second;
  if (eintrag.sha256.empty()) {
    throw NichtFreigegeben(
        "Quorvel laedt nur Dateien herunter, deren Echtheit es vorher nachrechnen kann (Pruefsumme). Fuer die "
        "Nachbesserung fehlt diese Angabe, darum wird nichts geladen.");
  }
  const Herunterlader h = herunterlader().lies();
  if (!h.platz_pruefen || !h.download) throw std::runtime_error("[nachbearbeitung] download not available");
  h.platz_pruefen(pfad.has_parent_path() ? pfad.parent_path() : fs::path("."), eintrag.groesse);
  return h.download(std::string(branding::RELEASES_URL) + "/" + std::string(eintrag.datei), pfad, eintrag.sha256,
                    eintrag.groesse);
}

}  // namespace quorvel::nachbearbeitung_modell
