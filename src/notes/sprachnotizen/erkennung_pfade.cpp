#include "notes/sprachnotizen/erkennung_pfade.h"

#include "core/text/utf8_text.h"

#include <vector>

namespace quorvel::sprachnotizen::erkennung_pfade {

namespace fs = std::filesystem;

namespace {

bool ist_datei(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool gleiche_datei(const fs::path& a, const fs::path& b) {
  std::error_code ec1;
  std::error_code ec2;
  const fs::path x = fs::weakly_canonical(fs::absolute(a, ec1), ec1);
  const fs::path y = fs::weakly_canonical(fs::absolute(b, ec2), ec2);
  return !ec1 && !ec2 && x == y;
}

}  // namespace

std::optional<fs::path> datei(const std::optional<std::string>& p, const std::optional<fs::path>& basis) {
  const std::string_view t = p ? text::strip_utf8(*p) : std::string_view();
  if (t.empty()) return std::nullopt;
  fs::path pfad{std::string(t)};
  if (pfad.is_relative() && basis) pfad = *basis / pfad;
  if (ist_datei(pfad)) return pfad;
  return std::nullopt;
}

erkennung::Pfade erkennung_pfade(const einstellungen::Einstellungen& e, const erkennung::Abfragen& abfragen) {
  const erkennung::Pfade standard = erkennung::standard_pfade(abfragen);
  std::optional<fs::path> engine;
  if (e.engine_ordner) {
    const std::string_view ordner = text::strip_utf8(*e.engine_ordner);
    if (!ordner.empty() && ist_datei(fs::path(std::string(ordner)) / SERVER_PROGRAMM)) engine = std::string(ordner);
  }
  erkennung::Pfade p;
  p.exe = engine ? std::optional<fs::path>(*engine / SERVER_PROGRAMM) : standard.exe;
  const std::optional<fs::path> basis = engine ? engine : p.exe ? std::optional<fs::path>(p.exe->parent_path())
                                                                : std::nullopt;
  p.haupt = datei(e.modell_haupt, basis);
  if (!p.haupt) p.haupt = standard.haupt;
  p.weck = datei(e.modell_weckwort, basis);
  if (!p.weck) {
    std::vector<fs::path> ordner;
    if (basis) ordner.push_back(*basis);
    if (p.haupt) ordner.push_back(p.haupt->parent_path());
    p.weck = erkennung::weck_modell_suchen(ordner, p.haupt);
    if (!p.weck) p.weck = standard.weck;
  }
  // The wake model is never the main model, not even when set so.
  if (p.weck && p.haupt && gleiche_datei(*p.weck, *p.haupt)) p.weck.reset();
  return p;
}

}  // namespace quorvel::sprachnotizen::erkennung_pfade
