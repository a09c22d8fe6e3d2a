#include "notes/sprachnotizen/einstellungen.h"

#include "core/config_appdata.h"
#include "core/text/chars.h"
#include "core/text/utf.h"

#include <cstdlib>
#include <exception>

namespace quorvel::sprachnotizen::einstellungen {

namespace {

std::filesystem::path umgebungsordner(const char* name) {
  const char* wert = std::getenv(name);
  if (wert != nullptr && *wert != '\0') return wert;
  return {};
}

}  // namespace

std::filesystem::path notizordner(const Einstellungen& e) {
  const std::string ordner = text::to_utf8(text::strip(text::from_utf8(e.ordner)));
  if (!ordner.empty()) return ordner;
  std::filesystem::path profil = umgebungsordner("USERPROFILE");
  if (profil.empty()) profil = umgebungsordner("HOME");
  return profil / "Documents" / "Quorvel Notizen";
}

Neuaufbau neuaufbau(const Einstellungen& a, const Einstellungen& n) {
  Neuaufbau r;
  const bool quelle = a.quorvel_cfg != n.quorvel_cfg || a.engine_ordner != n.engine_ordner;
  r.weck = quelle || a.modell_weckwort != n.modell_weckwort;
  r.haupt = quelle || a.modell_haupt != n.modell_haupt || a.erkennung != n.erkennung ||
            a.groq_erkennung_modell != n.groq_erkennung_modell;
  r.titel = a.titel_ki != n.titel_ki || a.titel_adresse != n.titel_adresse || a.titel_modell != n.titel_modell ||
            a.groq_titel_modell != n.groq_titel_modell;
  r.lauscher = r.weck || a.weckwort_an != n.weckwort_an || a.stille_ende_s != n.stille_ende_s ||
               a.hoechstdauer_s != n.hoechstdauer_s || a.mikrofon_modus != n.mikrofon_modus ||
               a.mikrofon_fest != n.mikrofon_fest || a.mikrofone_max != n.mikrofone_max || a.sprache != n.sprache ||
               a.mikrofon != n.mikrofon;
  return r;
}

std::filesystem::path standard_daten() {
  try {
    return config::appdata_dir() / "Sprachnotizen";
  } catch (const std::exception&) {
    std::filesystem::path basis = umgebungsordner("APPDATA");
    if (basis.empty()) basis = umgebungsordner("HOME");
    return basis / "Quorvel" / "Sprachnotizen";
  }
}

}  // namespace quorvel::sprachnotizen::einstellungen
