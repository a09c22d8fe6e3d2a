#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The usage accounting as the dictation path reaches it: one booking per
// ended dictation. The accounting centre itself is not part of this build;
// until one is installed a booking does nothing.
namespace quorvel::verbrauch {

struct DiktatFertig {
  double warte_s = 0.0;  // from the key's release to the dictation's end
  std::optional<double> ton_s;
  std::string code = "D-000";
  bool kaltstart = false;
  int neuversuche = 0;
  std::string geraet;  // geraet_von
  std::string modell;
};

// Books a finished dictation with the centre, when one exists. Never raises.
void diktat_fertig(const DiktatFertig& diktat) noexcept;

// Who computes a dictation under the settings "backend" and
// "engine_variant": "gpu" or "cpu"; the empty text when that cannot be told.
// Never raises.
std::string geraet_von(std::string_view backend, std::string_view variant) noexcept;

// The centre that receives the bookings; none (the default) drops them.
using Zentrale = std::function<void(const DiktatFertig&)>;
void setze_zentrale(Zentrale zentrale);

}  // namespace quorvel::verbrauch
