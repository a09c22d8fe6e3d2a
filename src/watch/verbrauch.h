#pragma once

#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The usage accounting as the rest of the program reaches it: the one
// centre of the process, the dictation path's two entry points (state
// changes and one booking per ended dictation), the file's place and the
// rule that names the computing device. The entry points never raise and do
// nothing until the centre exists, so a dictation never waits for the usage
// file.
namespace quorvel::verbrauch {

class Zentrale;

struct DiktatFertig {
  double warte_s = 0.0;  // from the key's release to the dictation's end
  std::optional<double> ton_s{};
  std::string code = "D-000";
  bool kaltstart = false;
  int neuversuche = 0;
  std::string geraet{};  // geraet_von
  std::string modell{};
};

// Books a finished dictation with the centre, when one exists. Only the
// outcomes whose text was output are kept. Never raises.
void diktat_fertig(const DiktatFertig& diktat) noexcept;

// The dictation controller's new state by name: "listening" and
// "transcribing" make a dictation active. Never raises.
void melde_zustand(std::string_view zustand) noexcept;

// Who computes a dictation under the settings "backend" and
// "engine_variant": "gpu" or "cpu"; the empty text when that cannot be told.
// Never raises.
std::string geraet_von(std::string_view backend, std::string_view variant) noexcept;

// The process-wide centre. With `erzeugen` it is built on first need (the
// usage file loaded; without a usable file, a centre that neither loads nor
// saves); without, the one there is or none, never waiting for a build.
std::shared_ptr<Zentrale> zentrale(bool erzeugen = true);

// verbrauch.json in the app data folder; raises what finding that raises.
std::filesystem::path datei_pfad();

// Drops the process-wide centre without saving; the next zentrale() builds
// a new one.
void zuruecksetzen();

// Test seam: bookings go to `haken` instead of the centre; none restores.
using Buchungshaken = std::function<void(const DiktatFertig&)>;
void setze_buchungshaken(Buchungshaken haken);

}  // namespace quorvel::verbrauch
