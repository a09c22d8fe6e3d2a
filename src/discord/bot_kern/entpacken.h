#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel::core {
class CancelEvent;
}

// Safe unpacking of a component archive (ZIP, through libzip): nothing lands
// outside the target, no link is made, an archive with too many entries or
// too many declared bytes is refused before one byte is written, and no
// entry yields more than it declared. The atomic form unpacks beside the
// target and swaps the finished folder in, so a half-written folder never
// carries the component's name.
namespace quorvel::discord_bot::entpacken {

inline constexpr std::int64_t STANDARD_MAX_BYTES = 1500LL * 1048576;
inline constexpr std::size_t STANDARD_MAX_DATEIEN = 20000;

// The cancel of a component load: no standard error kind, so nothing that
// handles download or file failures takes it for one.
class Abbruch : public std::exception {
 public:
  const char* what() const noexcept override { return "abgebrochen"; }
};

// An archive refused by its contents; what() is the sentence.
class ArchivAbgelehnt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An archive the ZIP reader cannot read (or an entry whose bytes fail it).
class ArchivKaputt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The entry name as a relative path ("a\b" -> "a/b", "./a" -> "a"); none for
// "", "/x", "\x", "C:x", "C:/x", "a/b:c" and any "..".
std::optional<std::filesystem::path> sauberer_name(std::string_view name);

struct Optionen {
  const core::CancelEvent* abbruch = nullptr;
  std::function<void(double)> fortschritt;
  std::int64_t max_bytes = STANDARD_MAX_BYTES;
  std::size_t max_dateien = STANDARD_MAX_DATEIEN;
  bool oberste_ebene_abstreifen = false;
};

// Unpacks `zip` into `ziel` (created) and answers the number of files.
// ArchivKaputt, ArchivAbgelehnt, Abbruch, std::filesystem_error.
std::size_t sicher_entpacken(const std::filesystem::path& zip, const std::filesystem::path& ziel,
                             const Optionen& optionen = {});

// Unpacks into "<ziel>.neu" (a leftover one removed first), writes the marker
// "installed.ok" (`kennung` and a line feed), then exchanges it with `ziel`
// in one step and deletes the old copy. On any failure the old `ziel` stays
// as it was and no ".neu" folder is left.
void entpacke_atomar(const std::filesystem::path& zip, const std::filesystem::path& ziel, const Optionen& optionen,
                     std::string_view kennung);

}  // namespace quorvel::discord_bot::entpacken
