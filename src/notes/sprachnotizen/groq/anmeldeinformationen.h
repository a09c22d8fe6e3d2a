#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "notes/sprachnotizen/groq/geheimnis.h"

// The cloud key in the user's credential store. The entry's target name is
// "<konto>.<dienst>" with the user name <konto>, the layout the older notes
// app used for the same key, so both programs share one entry; the blob is
// the key as UTF-16 little-endian without a terminating zero.
namespace quorvel::sprachnotizen::groq {

inline constexpr std::string_view DIENST = "Quorvel Notizen";
inline constexpr std::string_view KONTO_GROQ = "groq-api-key";

// The store could not be read or written; the text never holds the key or
// an error number.
class SpeicherFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AnmeldeinformationenSpeicher final : public Schluesselspeicher {
 public:
  explicit AnmeldeinformationenSpeicher(std::string_view dienst = DIENST, std::string_view konto = KONTO_GROQ);

  void speichern(GeheimnisPtr g) override;
  // A stored text that is no usable key (empty, too long, white space
  // inside) reads as none.
  GeheimnisPtr lesen() override;
  void loeschen() override;

  const std::string& ziel() const { return ziel_; }
  const std::string& konto() const { return konto_; }

 private:
  std::string ziel_;
  std::string konto_;
};

// The blob's text: an even byte count as UTF-16 little-endian, an odd one as
// UTF-8; either failing, UTF-8 with every bad sequence as U+FFFD.
std::string blob_text(std::string_view bytes);

}  // namespace quorvel::sprachnotizen::groq
