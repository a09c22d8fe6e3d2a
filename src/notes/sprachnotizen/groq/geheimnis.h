#pragma once

#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The user's cloud key, wrapped where it enters: no text form, comparison or
// copy shows it, and texts from the network lose it before anyone sees them.
// Qt-free; may include core only.
namespace quorvel::sprachnotizen::groq {

inline constexpr std::size_t MAX_LAENGE = 512;

// A key that cannot be one; the text names the problem, never the value.
class UngueltigerSchluessel : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class Geheimnis {
 public:
  // Trims white space; refuses an empty key, one of more than MAX_LAENGE
  // code points and one with white space inside (UngueltigerSchluessel).
  explicit Geheimnis(std::optional<std::string_view> wert);
  ~Geheimnis();
  Geheimnis(const Geheimnis&) = delete;
  Geheimnis& operator=(const Geheimnis&) = delete;

  // The plain key, for the three places that must have it: masking, the
  // authorisation header of one request and the credential store.
  const std::string& offen() const { return wert_; }
  // Every text form of a key.
  static constexpr std::string_view TEXT = "Geheimnis(***)";

 private:
  std::string wert_;
};

// Shared, never copied: the store, the recogniser and the title giver hold
// the same immutable object.
using GeheimnisPtr = std::shared_ptr<const Geheimnis>;

std::ostream& operator<<(std::ostream& aus, const Geheimnis& g);

// `text` with every non-overlapping occurrence of the key as "***"; without
// a key the text itself.
std::string maskieren(std::string_view text, const GeheimnisPtr& g);

class Schluesselspeicher {
 public:
  virtual ~Schluesselspeicher() = default;
  // Replaces any key stored before.
  virtual void speichern(GeheimnisPtr g) = 0;
  // The stored key, none when no key is stored.
  virtual GeheimnisPtr lesen() = 0;
  // Succeeds also when nothing is stored.
  virtual void loeschen() = 0;
};

// The key only in memory, for as long as the store lives; never fails.
class SpeicherAttrappe final : public Schluesselspeicher {
 public:
  // An empty or missing value gives an empty store; any other the key's checks.
  explicit SpeicherAttrappe(std::optional<std::string_view> wert = std::nullopt);
  void speichern(GeheimnisPtr g) override;
  GeheimnisPtr lesen() override;
  void loeschen() override;

 private:
  std::mutex lock_;
  GeheimnisPtr g_;
};

}  // namespace quorvel::sprachnotizen::groq
