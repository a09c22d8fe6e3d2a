#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

// The wire between the application and the recording child: one JSON object
// a line over loopback TCP, the child's answers to commands, and the
// connection file aufnahme.json through which a new application finds a
// child that still records.
namespace quorvel::sitzung_kind {

inline constexpr const char* ANSCHLUSS = "aufnahme.json";
// A peer speaks before it has proven itself, so its first line is held to
// what a hello needs; later lines carry session records.
inline constexpr std::size_t ERSTE_ZEILE_MAX = 4096;
inline constexpr std::size_t ZEILE_MAX = 1 << 20;

// One line: ", " and ": " separators, UTF-8 kept raw, one line feed.
std::string zeile(const nlohmann::ordered_json& daten);

// "Kind: text" of a failure, as answers and start failures carry it.
std::string grund(const std::exception& e);

// What a read line is to the reader: a message, a line to skip (not JSON,
// not UTF-8), or the end of reading (valid JSON but no object).
struct Gelesen {
  enum class Art { Objekt, Ueberspringen, Ende } art = Art::Ueberspringen;
  nlohmann::ordered_json objekt;
};
Gelesen deute(std::string_view zeile);

class ZeileZuLang : public std::runtime_error {
 public:
  ZeileZuLang() : std::runtime_error("Zeile zu lang") {}
};

// Lines from a connected socket. Never owns the descriptor.
class ZeilenLeser {
 public:
  ZeilenLeser(int fd, std::size_t max_zeile) : fd_(fd), max_(max_zeile) {}
  // The next line with its line feed; none when the peer closed (a final
  // piece without line feed included first) or `frist_s` (when given)
  // passed. Raises std::system_error on a read error, ZeileZuLang for a line
  // beyond the limit.
  std::optional<std::string> naechste(std::optional<double> frist_s = std::nullopt);
  // Bytes read behind the last line handed out, for a reader that carries on.
  const std::string& rest() const { return puffer_; }

 private:
  int fd_;
  std::size_t max_;
  std::string puffer_;
  bool zu_ = false;
};

// What a command can do to the child's session; the answer builder below
// runs it.
class Befehle {
 public:
  virtual ~Befehle() = default;
  virtual void pause() = 0;
  virtual void weiter() = 0;
  virtual nlohmann::ordered_json markiere() = 0;
  virtual nlohmann::ordered_json angaben() = 0;
  virtual nlohmann::ordered_json stop() = 0;
  // The seven-member state record.
  virtual nlohmann::ordered_json stand() = 0;
};

// Carries out one command line and returns its answer ("ev" "antwort",
// "id", "wert", "fehler", "stand"). Never raises: a failing operation
// becomes the answer's "fehler".
nlohmann::ordered_json fuehre_aus(const nlohmann::ordered_json& befehl, Befehle& befehle);

struct Anschluss {
  std::int64_t pid = 0;
  std::int64_t startzeit = 0;
  int port = 0;
  std::string kennung;
};

// Writes aufnahme.json through aufnahme.json.teil in one rename. Raises
// std::system_error.
void schreibe_anschluss(const std::filesystem::path& ordner, const Anschluss& a);
// None when the file is missing, unreadable, no JSON object, or its members
// are not of their kinds.
std::optional<Anschluss> lies_anschluss(const std::filesystem::path& ordner);

}  // namespace quorvel::sitzung_kind
