#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The user's Discord bot key on disk, sealed for the current user by the
// platform's data protection and never written in clear. Includes only the
// standard library.
namespace quorvel::discord_bot::schluesselspeicher {

class Schluesselspeicher {
 public:
  explicit Schluesselspeicher(std::filesystem::path datei);

  // Cleans the key and keeps it when its format is a bot key's; otherwise
  // fehler::DiscordBotFehler "token_format" with the format's sentence. A
  // failed seal or write raises "schluessel_speichern" and leaves the old
  // key in place.
  void speichern(std::string_view token) const;
  // None when no key is stored or it cannot be opened (another user's,
  // damaged). Never raises for that.
  std::optional<std::string> lesen() const;
  bool vorhanden() const { return lesen().has_value(); }
  // A missing file is fine; any other failure raises "schluessel_loeschen".
  void loeschen() const;

  const std::filesystem::path& datei() const { return datei_; }

 private:
  std::filesystem::path datei_;
};

}  // namespace quorvel::discord_bot::schluesselspeicher
