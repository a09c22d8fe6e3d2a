#include <algorithm>
#include <cctype>

#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "models/models_catalog.h"
#include "models/parakeet_provision/intern.h"
#include "models/parakeet_provision/parakeet_provision.h"

// Whether each package is installed, judged from the disk alone: existence,
// sizes and one small marker per folder, never a hash or a request.
namespace quorvel::parakeet_provision {

namespace {

bool datei(const fs::path& pfad, bool mit_inhalt) {
  std::error_code ec;
  if (!fs::is_regular_file(pfad, ec)) return false;
  if (!mit_inhalt) return true;
  auto groesse = fs::file_size(pfad, ec);
  return !ec && groesse > 0;
}

bool alle(const fs::path& basis, const std::vector<std::string>& namen, bool mit_inhalt) {
  return std::all_of(namen.begin(), namen.end(),
                     [&](const std::string& name) { return datei(paths::unter(basis, name), mit_inhalt); });
}

// The check the Conventions allow to fail: an operating-system error while a
// folder is sized reads as "not installed".
bool sicher(const std::function<bool()>& frage) {
  try {
    return frage();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

PaketDefekt::PaketDefekt(const std::string& text) : downloader::DownloadError(text, downloader::GRUND_UNVOLLSTAENDIG) {}

std::optional<Json> _marker_lesen(const fs::path& ordner) {
  std::string text;
  if (file_ops::read(ordner / MARKER, text)) return std::nullopt;
  try {
    return json_text::parse(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool _vorhanden(const fs::path& basis, const std::vector<std::string>& namen) { return alle(basis, namen, false); }

bool _nicht_leer(const fs::path& basis, const std::vector<std::string>& namen) { return alle(basis, namen, true); }

std::vector<std::string> _pruefe_inhalt(const fs::path& basis, const std::vector<std::string>& pflicht,
                                        const Mitglieder& groessen) {
  std::vector<std::string> falsch;
  for (const auto& name : pflicht) {
    if (!datei(paths::unter(basis, name), true)) falsch.push_back(name);
  }
  for (const auto& [name, groesse] : groessen) {
    if (std::find(falsch.begin(), falsch.end(), name) != falsch.end()) continue;
    fs::path pfad = paths::unter(basis, name);
    std::error_code ec;
    bool richtig = fs::is_regular_file(pfad, ec) && static_cast<std::int64_t>(fs::file_size(pfad, ec)) == groesse && !ec;
    if (!richtig) falsch.push_back(name);
  }
  return falsch;
}

bool _ist_beilage(std::string_view name) {
  std::string letzter(name);
  std::replace(letzter.begin(), letzter.end(), '\\', '/');
  letzter = letzter.substr(letzter.find_last_of('/') == std::string::npos ? 0 : letzter.find_last_of('/') + 1);
  std::transform(letzter.begin(), letzter.end(), letzter.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return letzter == "NOTICE.TXT" || letzter.rfind("LICENSE", 0) == 0;
}

bool _installiert(const std::string& ordner, const std::vector<std::string>& pflicht,
                  const std::optional<std::string>& asset) {
  return sicher([&] {
    std::error_code ec;
    if (ordner.empty() || !fs::is_directory(ordner, ec)) return false;
    if (!_nicht_leer(ordner, pflicht)) return false;
    auto marker = _marker_lesen(ordner);
    if (!marker || !marker->is_object()) return true;
    auto it = marker->find("asset");
    if (asset && !asset->empty() && it != marker->end() && it->is_string() && !it->get<std::string>().empty() &&
        it->get<std::string>() != *asset) {
      return false;
    }
    auto members = marker->find("members");
    if (members == marker->end() || !members->is_array() || members->empty()) return true;
    for (const auto& member : *members) {
      // A listed member that is no text cannot be present.
      if (!member.is_string()) return false;
      const std::string name = member.get<std::string>();
      if (!_ist_beilage(name) && !_vorhanden(ordner, {name})) return false;
    }
    return true;
  });
}

std::vector<std::string> _heilorte(std::string_view rel, std::string_view umgebung, const std::string& jetzt) {
  std::string fest = _umgebung(umgebung);
  if (!fest.empty()) return {fest};
  std::vector<std::string> orte;
  for (const std::string& ort : {jetzt, _eigener(rel).string(), paths::gemeinsam_fuer(rel)}) {
    if (!ort.empty() && std::find(orte.begin(), orte.end(), ort) == orte.end()) orte.push_back(ort);
  }
  return orte;
}

namespace {

bool geheilt_installiert(std::string_view rel, std::string_view umgebung, const std::function<std::string()>& dir,
                         const std::vector<std::string>& pflicht, const std::string& asset) {
  return sicher([&] {
    for (const auto& ort : _heilorte(rel, umgebung, dir())) (void)_tausch_beenden(ort, pflicht, asset);
    return _installiert(dir(), pflicht, asset);
  });
}

}  // namespace

bool modell_installiert() {
  return geheilt_installiert(MODELL_REL, UMGEBUNG_MODELL, modell_dir, pflicht_modell(),
                             std::string(models_catalog::PARAKEET_MODELL_ASSET));
}

bool laufzeit_installiert() {
  if (sicher([] { return _laufzeit_laedt(laufzeit_dir()); })) return true;
  return geheilt_installiert(LAUFZEIT_REL, UMGEBUNG_LAUFZEIT, laufzeit_dir, pflicht_laufzeit(), laufzeit_asset());
}

bool ist_bereit() { return modell_installiert() && laufzeit_installiert(); }

std::vector<std::string> fehlt() {
  std::vector<std::string> liste;
  if (!modell_installiert()) liste.emplace_back("modell");
  if (!laufzeit_installiert()) liste.emplace_back("laufzeit");
  return liste;
}

const std::vector<std::pair<std::string, std::string>>& GRUND_KARTENSATZ() {
  static const auto tabelle = [] {
    std::vector<std::pair<std::string, std::string>> t;
    for (const auto& [grund, art] : GRUND_ART) t.emplace_back(std::string(grund), "set.pk.err." + std::string(art));
    return t;
  }();
  return tabelle;
}

std::string grund_art(std::string_view grund) {
  for (const auto& [eintrag, art] : GRUND_ART) {
    if (eintrag == grund) return std::string(art);
  }
  return "";
}

}  // namespace quorvel::parakeet_provision
