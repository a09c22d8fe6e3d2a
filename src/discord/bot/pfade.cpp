#include "discord/bot/pfade.h"

#include "core/branding.h"
#include "core/schreibsperre.h"
#include "platform/known_folders.h"

namespace quorvel::discord_bot::pfade {

std::optional<std::filesystem::path> override_pfad(std::string_view variable, bool entwicklerteile) {
  if (!entwicklerteile) return std::nullopt;
  const auto wert = platform::raw_environment_variable(variable).value_or("");
  std::string_view rest = wert;
  auto trimmen = [&](std::string_view zeichen) {
    while (!rest.empty() && zeichen.find(rest.front()) != std::string_view::npos) rest.remove_prefix(1);
    while (!rest.empty() && zeichen.find(rest.back()) != std::string_view::npos) rest.remove_suffix(1);
  };
  trimmen(" \t\r\n\v\f");
  trimmen("\"");
  if (rest.empty()) return std::nullopt;
  return std::filesystem::path(std::string(rest));
}

std::optional<std::filesystem::path> override_pfad(std::string_view variable) {
  return override_pfad(variable, branding::entwicklerteile_erlaubt());
}

std::filesystem::path lokal_wurzel() {
  // Read at every call, so a test can point it elsewhere.
  auto wert = platform::raw_environment_variable("LOCALAPPDATA");
  if (wert && !wert->empty()) return std::filesystem::path(*wert) / "Quorvel";
  return platform::home_folder() / "AppData" / "Local" / "Quorvel";
}

std::filesystem::path standard_basis() { return lokal_wurzel() / "discord-bot"; }

std::filesystem::path platz_ordner(const std::filesystem::path& pfad) {
  std::filesystem::path p = pfad;
  std::error_code ec;
  while (!std::filesystem::exists(p, ec) && p.parent_path() != p) p = p.parent_path();
  return p;
}

Pfade::Pfade(std::optional<std::filesystem::path> basis) : basis_(basis ? *basis : standard_basis()) {}

void Pfade::anlegen() const {
  for (const auto& ordner : {basis_, bausteine(), daten(), logs()}) {
    schreibsperre::pruefen(ordner, "Ordner anlegen");
    std::filesystem::create_directories(ordner);
  }
}

}  // namespace quorvel::discord_bot::pfade
