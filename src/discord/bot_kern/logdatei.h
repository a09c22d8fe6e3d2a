#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The voice bot's log files, one per child and one for the service, and the
// redactor every line passes: the run's secrets become "***", then whatever
// is shaped like a key is scrubbed (fehler.h). No line ever carries a key.
namespace quorvel::discord_bot::logdatei {

inline constexpr std::size_t LOG_MAX_BYTES = 1000000;
// Shorter secrets are not masked: they would blank out ordinary words.
inline constexpr std::size_t GEHEIMNIS_MIN = 6;

class Schwaerzer {
 public:
  explicit Schwaerzer(const std::vector<std::string>& geheimnisse = {});
  // Ignores empty, short and known texts. Only while the redactor is built,
  // before other threads share it.
  void hinzufuegen(std::string_view geheimnis);
  std::string operator()(std::string_view text) const;

 private:
  // Longest first, so a secret holding another is replaced whole.
  std::vector<std::string> geheimnisse_;
};

class Logdatei {
 public:
  // Creates the folder of `pfad` (raises std::filesystem_error when it cannot).
  Logdatei(std::filesystem::path pfad, std::shared_ptr<const Schwaerzer> schwaerzer,
           std::size_t max_bytes = LOG_MAX_BYTES);

  const std::filesystem::path& pfad() const { return pfad_; }
  // Appends one redacted line with CR LF; a file that would grow past the
  // cap is first moved to "<name>.1". Never raises: a failed write drops the
  // line.
  void schreiben(std::string_view zeile) noexcept;

 private:
  std::filesystem::path pfad_;
  std::shared_ptr<const Schwaerzer> schwaerzer_;
  std::size_t max_bytes_;
  std::mutex sperre_;
};

}  // namespace quorvel::discord_bot::logdatei
