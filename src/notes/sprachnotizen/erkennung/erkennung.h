#pragma once

#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The recognisers of the voice notes: the result record, the one interface
// and its one failure, the own whisper.cpp servers and the lookup of their
// files. Qt-free; may include core, platform and the dictation engines.
namespace quorvel::sprachnotizen::erkennung {

inline constexpr std::size_t MIN_SAMPLES = 1600;
inline constexpr double ANFRAGE_GRUND_S = 30.0;
inline constexpr double START_FRIST_S = 180.0;

// A failed recognition of any recogniser of the voice notes, with a German
// text for the user and, where one exists, the lower failure as its cause.
class ErkennungFehler : public std::runtime_error {
 public:
  explicit ErkennungFehler(const std::string& text, std::exception_ptr ursache = nullptr)
      : std::runtime_error(text), ursache_(std::move(ursache)) {}
  const std::exception_ptr& ursache() const { return ursache_; }

 private:
  std::exception_ptr ursache_;
};

struct Erkennung {
  std::string text;                  // trimmed; empty is silence, not failure
  std::optional<double> sicherheit;  // 0..1 when the recogniser can tell
  bool operator==(const Erkennung&) const = default;
};

class Transkribierer {
 public:
  virtual ~Transkribierer() = default;
  // Blocks until done; a complete result or ErkennungFehler, never partial.
  virtual Erkennung transkribieren(std::span<const float> audio, const std::string& sprache) = 0;
};

// A multipart/form-data body: the text fields in order, then the file part
// "file" as audio/wav. Returns (content type, body). `grenze` empty draws a
// fresh boundary; tests pass their own to compare bytes.
std::pair<std::string, std::string> multipart(const std::vector<std::pair<std::string, std::string>>& felder,
                                              const std::string& dateiname, std::string_view daten,
                                              const std::string& grenze = {});

// Reads a verbose_json answer; broken answers raise ErkennungFehler.
Erkennung verbose_json_lesen(std::string_view body);

}  // namespace quorvel::sprachnotizen::erkennung
