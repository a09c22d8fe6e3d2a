#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Every folder and file of the voice bot service below one base folder, and
// the variables through which a developer points it at existing component
// files. Includes only the standard library.
namespace quorvel::discord_bot::pfade {

inline constexpr std::string_view ENV_PAKET = "QUORVEL_DISCORD_BOT_PAKET";
inline constexpr std::string_view ENV_STIMME = "QUORVEL_DISCORD_BOT_STIMME";
inline constexpr std::string_view ENV_LLM = "QUORVEL_DISCORD_BOT_LLM";
inline constexpr std::string_view ENV_PIPER = "QUORVEL_DISCORD_BOT_PIPER";
inline constexpr std::string_view ENV_LLAMA = "QUORVEL_DISCORD_BOT_LLAMA";
inline constexpr std::string_view ENV_WHISPER = "QUORVEL_DISCORD_BOT_WHISPER";
inline constexpr std::string_view ENV_WHISPER_MODELL = "QUORVEL_DISCORD_BOT_WHISPER_MODELL";
inline constexpr std::string_view ENV_NODE = "QUORVEL_DISCORD_BOT_NODE";

// The path one of the variables above names (blanks, then double quotes
// trimmed at both ends), or none when nothing is left, or when this build
// takes no developer parts: such a path could run an unverified program in
// a packaged build.
std::optional<std::filesystem::path> override_pfad(std::string_view variable);
// The same with the build's answer given.
std::optional<std::filesystem::path> override_pfad(std::string_view variable, bool entwicklerteile);

// "Quorvel" inside LOCALAPPDATA as set at this call, else inside the home
// folder's AppData/Local.
std::filesystem::path lokal_wurzel();
std::filesystem::path standard_basis();

// The nearest existing folder of `pfad` (the root when none exists), whose
// drive the free space is measured on.
std::filesystem::path platz_ordner(const std::filesystem::path& pfad);

class Pfade {
 public:
  // Without a basis: standard_basis() as it is now.
  explicit Pfade(std::optional<std::filesystem::path> basis = std::nullopt);

  const std::filesystem::path& basis() const { return basis_; }
  std::filesystem::path bausteine() const { return basis_ / "bausteine"; }
  std::filesystem::path paket() const { return bausteine() / "bot"; }
  std::filesystem::path piper() const { return bausteine() / "piper"; }
  std::filesystem::path stimme() const { return bausteine() / "stimme"; }
  std::filesystem::path modell() const { return bausteine() / "modell"; }
  std::filesystem::path lizenzen() const { return bausteine() / "lizenzen"; }
  std::filesystem::path daten() const { return basis_ / "data"; }
  std::filesystem::path logs() const { return basis_ / "logs"; }
  std::filesystem::path einstellungen() const { return basis_ / "einstellungen.json"; }
  std::filesystem::path schluessel() const { return basis_ / "schluessel.bin"; }
  std::filesystem::path piper_ausgabe() const { return basis_ / "tmp" / "piper"; }
  std::filesystem::path pid_datei() const { return basis_ / "kinder.json"; }

  // Creates the base folder, "bausteine", "data" and "logs"; the component
  // folders are made by their installers. Raises std::filesystem_error.
  void anlegen() const;

 private:
  std::filesystem::path basis_;
};

}  // namespace quorvel::discord_bot::pfade
