#pragma once

#include "notes/sprachnotizen/dienst/umgebung.h"
#include "notes/sprachnotizen/erkennung/erkennung.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvel::sprachnotizen::dienst {

// The recognition path of one recording: the cloud when chosen, then the
// main model, then the wake model while its server already runs.
class Weg final : public erkennung::Transkribierer {
 public:
  static constexpr std::string_view name = "erkennung";
  struct Quellen {
    std::function<std::shared_ptr<erkennung::Transkribierer>()> groq;
    std::function<std::shared_ptr<Erkenner>()> haupt;
    std::function<std::shared_ptr<Erkenner>()> weck;
  };
  explicit Weg(Quellen q) : q_(std::move(q)) {}

  bool moeglich();
  // Falls back on ErkennungFehler only; any other failure leaves at once.
  erkennung::Erkennung transkribieren(std::span<const float> audio, const std::string& sprache) override;
  // "groq", "haupt" or "klein"; none before the first success.
  const std::optional<std::string>& letzte() const { return letzte_; }

 private:
  std::shared_ptr<Erkenner> klein();

  Quellen q_;
  std::optional<std::string> letzte_;
};

}  // namespace quorvel::sprachnotizen::dienst
