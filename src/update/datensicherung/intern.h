#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Small helpers the parts of the backup module share.
namespace quorvel::datensicherung::intern {

// An error with the short name of its kind, for "kind: message" reasons.
class Fehler : public std::runtime_error {
 public:
  Fehler(std::string art, const std::string& text) : std::runtime_error(text), art_(std::move(art)) {}
  const std::string& art() const { return art_; }

 private:
  std::string art_;
};

// "kind: message" of the error being handled.
std::string fehlertext();
// The short kind name of the error being handled.
std::string fehlerart();

// All bytes of a file, at most `grenze` of them (raises std::system_error,
// or Fehler when the file is larger).
std::string datei_bytes(const std::filesystem::path& pfad, std::uint64_t grenze = std::uint64_t{1} << 31);
bool ist_utf8(std::string_view s);
std::string base64(std::string_view bytes);
// Strict: any character outside the alphabet, or bad padding, is none.
std::optional<std::string> base64_strikt(std::string_view text);
bool gueltiger_name(std::string_view rel);
// Renames without ever replacing: raises std::system_error (file_exists when
// something stands at `ziel`).
void umbenennen_neu(const std::filesystem::path& von, const std::filesystem::path& ziel);
// Wipes a buffer that held a secret.
void wischen(std::string& s);

}  // namespace quorvel::datensicherung::intern
